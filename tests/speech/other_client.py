#!/usr/bin/python3
# Another client of speech-dispatcher, speaking as a screen reader does (message priority):
# says TEXT and prints "begin", then "end" or "cancel", as the service reports them.
import sys
import threading

import speechd

text = sys.argv[1]
finished = threading.Event()
client = speechd.SSIPClient("screenreader")
client.set_priority(speechd.Priority.MESSAGE)


def report(kind, *args):
    if kind == speechd.CallbackType.BEGIN:
        print("begin", flush=True)
    elif kind in (speechd.CallbackType.END, speechd.CallbackType.CANCEL):
        print("end" if kind == speechd.CallbackType.END else "cancel", flush=True)
        finished.set()


client.speak(text, callback=report,
             event_types=(speechd.CallbackType.BEGIN, speechd.CallbackType.END, speechd.CallbackType.CANCEL))
finished.wait(120)
client.close()

#!/usr/bin/python3
# Another client of speech-dispatcher, speaking as a screen reader does (message priority, or the
# one given): says each TEXT, the next GAP ms after the one before without waiting for its end;
# prints "begin MS" when the first begins (MS from its request to the service's BEGIN), then "end"
# or "cancel" as the service reports the last one.
import argparse
import threading
import time

import speechd

parser = argparse.ArgumentParser()
parser.add_argument("--priority", default="message", choices=["message", "text"])
parser.add_argument("--volume", type=int, default=100)
parser.add_argument("--gap", type=int, default=0)
parser.add_argument("texts", nargs="+")
arguments = parser.parse_args()

finished = threading.Event()
client = speechd.SSIPClient("screenreader")
client.set_priority(speechd.Priority.MESSAGE if arguments.priority == "message" else speechd.Priority.TEXT)
client.set_volume(arguments.volume)
asked = time.monotonic()


def report_first(kind, *args, **keywords):
    if kind == speechd.CallbackType.BEGIN:
        print("begin %.1f" % ((time.monotonic() - asked) * 1000), flush=True)


def report_last(kind, *args, **keywords):
    if kind in (speechd.CallbackType.END, speechd.CallbackType.CANCEL):
        print("end" if kind == speechd.CallbackType.END else "cancel", flush=True)
        finished.set()


events = (speechd.CallbackType.BEGIN, speechd.CallbackType.END, speechd.CallbackType.CANCEL)
for number, text in enumerate(arguments.texts):
    if number > 0:
        time.sleep(arguments.gap / 1000)
    last = number == len(arguments.texts) - 1
    if number == 0 and last:
        def report(kind, *args, **keywords):
            report_first(kind)
            report_last(kind)
    else:
        report = report_first if number == 0 else report_last if last else None
    if number == 0:
        asked = time.monotonic()
    if report:
        client.speak(text, callback=report, event_types=events)
    else:
        client.speak(text)
finished.wait(120)
client.close()

#!/usr/bin/python3
"""Many buddies at once for the messenger client tests: XMPP clients on loopback,
all in one process.

Usage: xmpp-crowd.py PREFIX COUNT PASSWORD PORT

Signs in PREFIX01@localhost/bot to PREFIXnn@localhost/bot (nn = COUNT), each
with its own presence: every fifth one away, every seventh one busy (dnd), the
others available. Prints "ready" once all are signed in and their presences are
sent, then reads one command per line from standard input and prints "done N"
(N counts the commands) once the stanzas are on their way:
  presence NN SHOW       member NN's presence; SHOW is one of available, away, dnd, xa, chat
  all SHOW               every member's presence
  quit                   signs every member off and ends
"""

import asyncio
import logging
import sys

import slixmpp


def first_show(number):
    if number % 5 == 0:
        return "away"
    if number % 7 == 0:
        return "dnd"
    return "available"


class Member(slixmpp.ClientXMPP):
    def __init__(self, jid, password, number, started):
        super().__init__(jid, password)
        self.number = number
        self.started = started
        self["feature_mechanisms"].unencrypted_plain = True
        self.enable_starttls = False
        self.enable_direct_tls = False
        self.add_event_handler("session_start", self.on_start)

    async def on_start(self, _event):
        await self.get_roster()
        self.show(first_show(self.number))
        if not self.started.done():
            self.started.set_result(True)

    def show(self, show):
        if show == "available":
            self.send_presence()
        else:
            self.send_presence(pshow=show)


async def run(prefix, count, password, port):
    loop = asyncio.get_event_loop()
    members = {}
    waits = []
    for number in range(1, count + 1):
        started = loop.create_future()
        member = Member("%s%02d@localhost/bot" % (prefix, number), password, number, started)
        member.connect(("127.0.0.1", port))
        members[number] = member
        waits.append(started)
    await asyncio.gather(*waits)
    print("ready", flush=True)

    done = 0
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        words = line.split()
        if not words or words[0] == "quit":
            break
        done += 1
        if words[0] == "presence" and len(words) == 3 and int(words[1]) in members:
            members[int(words[1])].show(words[2])
        elif words[0] == "all" and len(words) == 2:
            for member in members.values():
                member.show(words[1])
        else:
            print("unknown command", line.strip(), flush=True)
        print("done", done, flush=True)
    for member in members.values():
        member.disconnect()
    await asyncio.sleep(0.5)


def main():
    logging.basicConfig(level=logging.ERROR)
    prefix, count, password, port = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    asyncio.get_event_loop().run_until_complete(run(prefix, count, password, port))


if __name__ == "__main__":
    main()

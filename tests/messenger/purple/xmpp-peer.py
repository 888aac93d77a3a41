#!/usr/bin/python3
"""The other party of the messenger client tests: an XMPP client on loopback.

Usage: xmpp-peer.py JID PASSWORD PORT

Prints "ready" once signed in and its presence is sent, then reads one command
per line from standard input and prints "done N" (N counts the commands) once
the stanza is on its way:
  message TO TEXT        a plain chat message
  html TO TEXT           a chat message with the XHTML-IM body TEXT (a <body> element)
  presence SHOW STATUS   SHOW is one of available, away, dnd, xa, chat; STATUS may be empty
  offline                unavailable presence, the connection stays up
  invite TO ROOM         a direct chat invitation (jabber:x:conference)
  file TO NAME SIZE      a file offer (stream initiation, XEP-0096); TO is a full address
  quit                   signs off and ends
"""

import asyncio
import logging
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

import slixmpp
from slixmpp.xmlstream import ET as SET


class Peer(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.register_plugin("xep_0071")
        self.add_event_handler("session_start", self.on_start)
        self.add_event_handler("disconnected", self.on_disconnected)
        self.count = 0

    async def on_start(self, _event):
        self.send_presence()
        await self.get_roster()
        print("ready", flush=True)
        asyncio.ensure_future(self.read_commands())

    def on_disconnected(self, _event):
        asyncio.get_event_loop().stop()

    async def read_commands(self):
        loop = asyncio.get_event_loop()
        while True:
            line = await loop.run_in_executor(None, sys.stdin.readline)
            if not line:
                self.disconnect()
                return
            self.count += 1
            if not self.run(line.rstrip("\n")):
                return
            print("done", self.count, flush=True)

    def run(self, line):
        word, _, rest = line.partition(" ")
        if word == "message":
            to, _, text = rest.partition(" ")
            self.send_message(mto=to, mbody=text, mtype="chat")
        elif word == "html":
            to, _, body = rest.partition(" ")
            message = self.make_message(mto=to, mbody=self.plain_of(body), mtype="chat")
            html = SET.Element("{http://jabber.org/protocol/xhtml-im}html")
            html.append(SET.fromstring(body))
            message.append(html)
            message.send()
        elif word == "presence":
            show, _, status = rest.partition(" ")
            if show == "available":
                self.send_presence(pstatus=status or None)
            else:
                self.send_presence(pshow=show, pstatus=status or None)
        elif word == "offline":
            self.send_presence(ptype="unavailable")
        elif word == "invite":
            to, _, room = rest.partition(" ")
            message = self.make_message(mto=to, mtype="normal")
            invite = SET.Element("{jabber:x:conference}x", {"jid": room})
            message.append(invite)
            message.send()
        elif word == "file":
            to, name, size = rest.split(" ", 2)
            self.offer_file(to, name, int(size))
        elif word == "quit":
            self.disconnect()
            return False
        else:
            print("unknown command", word, flush=True)
        return True

    def offer_file(self, to, name, size):
        # Only the offer: the transfer itself never starts.
        methods = "".join(
            "<option><value>%s</value></option>" % method
            for method in ("http://jabber.org/protocol/bytestreams", "http://jabber.org/protocol/ibb"))
        self.send_raw(
            "<iq type='set' to=%s id='offer%d'>"
            "<si xmlns='http://jabber.org/protocol/si' id='stream%d' "
            "profile='http://jabber.org/protocol/si/profile/file-transfer'>"
            "<file xmlns='http://jabber.org/protocol/si/profile/file-transfer' name=%s size='%d'/>"
            "<feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' type='form'>"
            "<field var='stream-method' type='list-single'>%s</field></x></feature></si></iq>"
            % (quoteattr(to), self.count, self.count, quoteattr(name), size, methods))

    @staticmethod
    def plain_of(body):
        return "".join(ET.fromstring(body).itertext())


def main():
    logging.basicConfig(level=logging.ERROR)
    jid, password, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    peer = Peer(jid, password)
    # Loopback without TLS: the test server offers none.
    peer["feature_mechanisms"].unencrypted_plain = True
    peer.enable_starttls = False
    peer.enable_direct_tls = False
    peer.connect(("127.0.0.1", port))
    asyncio.get_event_loop().run_forever()


if __name__ == "__main__":
    main()

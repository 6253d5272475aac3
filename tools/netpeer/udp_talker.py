#!/usr/bin/env python3
"""An independent talker for the engine's reliable datagram layer.

Written from the wire layout alone (standard library only), so the engine's
two ends cannot share a mistake: a 12-byte little-endian header (flags, kind,
id) then the payload, one frame per datagram. Kinds: 1 data, 2
acknowledgement, 3 connection request, 4 connection accepted, 5 shutdown.
Flags bit 0 marks an unreliable frame; bit 1 marks every piece of a cut
reliable message but the last.

The talker connects to a listener, sends reliable messages (some before the
listener accepted, some long enough to be cut by the far end when echoed),
expects every byte back in order from a peer that echoes what it reads,
then closes with the shutdown handshake. Exit code 0 when everything came
back and the handshake finished, 1 otherwise (with the reason on stderr),
2 for bad arguments.
"""

import argparse
import socket
import struct
import sys
import time

HEADER = struct.Struct("<III")
DATA, ACK, REQUEST, ACCEPTED, SHUTDOWN = 1, 2, 3, 4, 5
UNRELIABLE, MORE_PIECES = 1, 2
RESEND_AFTER = 0.2
MAX_DATAGRAM = 65000


class Talker:
    def __init__(self, host, port):
        info = socket.getaddrinfo(host, port, 0, socket.SOCK_DGRAM)[0]
        self.sock = socket.socket(info[0], socket.SOCK_DGRAM)
        self.sock.settimeout(0.005)
        self.peer = info[4]
        self.next_id = 0
        self.unacked = {}  # id -> [frame, last sent]
        self.expected_id = 0
        self.waiting = {}  # id -> (flags, kind, payload), ahead of the stream
        self.stream = b""  # reliable payloads delivered, in order
        self.piece = b""
        self.connected = False
        self.peer_shutdown = False
        self.problems = []

    def send_reliable(self, kind, payload=b"", flags=0):
        frame = HEADER.pack(flags, kind, self.next_id) + payload
        self.unacked[self.next_id] = [frame, time.monotonic()]
        self.next_id += 1
        self.sock.sendto(frame, self.peer)

    def send_unreliable(self, payload):
        self.sock.sendto(HEADER.pack(UNRELIABLE, DATA, 0xFFFFFFFF) + payload, self.peer)

    def resend(self):
        now = time.monotonic()
        for entry in self.unacked.values():
            if now - entry[1] > RESEND_AFTER:
                entry[1] = now
                self.sock.sendto(entry[0], self.peer)

    def same_peer(self, address):
        return address[0] == self.peer[0] and address[1] == self.peer[1]

    def deliver(self, flags, kind, payload):
        if kind == ACCEPTED:
            self.connected = True
        elif kind == SHUTDOWN:
            self.peer_shutdown = True
            if not any(HEADER.unpack(e[0][:12])[1] == SHUTDOWN for e in self.unacked.values()):
                self.send_reliable(SHUTDOWN)
        elif kind == DATA:
            self.piece += payload
            if not flags & MORE_PIECES:
                self.stream += self.piece
                self.piece = b""

    def receive(self):
        try:
            datagram, address = self.sock.recvfrom(MAX_DATAGRAM + 1)
        except (socket.timeout, BlockingIOError):
            return
        if not self.same_peer(address) or len(datagram) < HEADER.size:
            return
        flags, kind, frame_id = HEADER.unpack(datagram[: HEADER.size])
        payload = datagram[HEADER.size :]
        if kind == ACK:
            if payload:
                self.problems.append("an acknowledgement carried a payload")
            self.unacked.pop(frame_id, None)
            return
        self.sock.sendto(HEADER.pack(flags, ACK, frame_id), self.peer)
        if flags & UNRELIABLE:
            if frame_id != 0xFFFFFFFF:
                self.problems.append("an unreliable frame carried id %d" % frame_id)
            self.deliver(flags, kind, payload)
            return
        if kind == DATA and flags & MORE_PIECES and len(payload) != 536:
            self.problems.append("a piece of %d bytes" % len(payload))
        if frame_id < self.expected_id or frame_id in self.waiting:
            return
        self.waiting[frame_id] = (flags, kind, payload)
        while self.expected_id in self.waiting:
            self.deliver(*self.waiting.pop(self.expected_id))
            self.expected_id += 1


def message(index):
    size = (index * 211) % 1700
    return (b"m%03d:" % index) + bytes((index + i) % 251 for i in range(size))


def run(args):
    talker = Talker(args.host, args.port)
    talker.send_reliable(REQUEST)
    sent = b""
    for i in range(args.early):  # before the listener accepted
        talker.send_reliable(DATA, message(i))
        sent += message(i)
    next_message = args.early
    closing = False
    deadline = time.monotonic() + args.timeout
    while time.monotonic() < deadline:
        talker.receive()
        talker.resend()
        if talker.connected and next_message < args.messages and len(talker.unacked) < 8:
            talker.send_reliable(DATA, message(next_message))
            sent += message(next_message)
            next_message += 1
            if next_message == args.messages:
                talker.send_unreliable(b"#unreliable")
                sent += b"#unreliable"
        if not closing and next_message == args.messages and talker.stream == sent:
            closing = True
            talker.send_reliable(SHUTDOWN)
        if closing and talker.peer_shutdown and not talker.unacked:
            break
    else:
        have = len(talker.stream)
        print("udp_talker: timed out: connected %s, %d of %d bytes back, %d unacknowledged"
              % (talker.connected, have, len(sent), len(talker.unacked)), file=sys.stderr)
        return 1
    if talker.stream != sent:
        print("udp_talker: the bytes that came back differ from those sent", file=sys.stderr)
        return 1
    if talker.problems:
        print("udp_talker: " + "; ".join(sorted(set(talker.problems))), file=sys.stderr)
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1", help="the listener's address (default 127.0.0.1)")
    parser.add_argument("--port", type=int, required=True, help="the listener's UDP port")
    parser.add_argument("--messages", type=int, default=40, help="reliable messages to send (default 40)")
    parser.add_argument("--early", type=int, default=3, help="of those, sent before acceptance (default 3)")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds before giving up (default 20)")
    args = parser.parse_args()
    if not 0 < args.port < 65536 or args.early > args.messages or args.messages > 999:
        parser.error("a port in 1..65535, at most 999 messages and no more early ones than messages")
    try:
        return run(args)
    except KeyboardInterrupt:
        return 1


if __name__ == "__main__":
    sys.exit(main())

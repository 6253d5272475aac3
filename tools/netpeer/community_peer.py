#!/usr/bin/env python3
"""An independent peer of the engine's message protocol, for qcommunityd.

Written from the wire layout alone (standard library only), so that the
server and the engine's own client cannot share a mistake. It pairs the
combined socket's two halves (the 4-byte little-endian pairing number that
the TCP half sends first, echoed as the first reliable datagram of the UDP
half), then reads the message stream of the reliable UDP frames: 12-byte
little-endian message headers (id, reserved, payload bytes, item count,
send flags) each followed by its payload, every payload byte XORed with the
scrambling key. It waits for "InfMasterReady" (kernel id 1), asks the
version with "AskVersionOk" (id 10, one 32-bit integer) and reads
"ResVersionOk" (id 11), asks the messages table with "AskMessagesTable"
(id 2, no payload) and reads "ResMessagesTable" (id 3, 68-byte records: a
NUL-terminated name and the element size). It closes as the engine's talker
does: the UDP half's shutdown handshake, then the TCP half.

Exit code 0 when the server answered the version as expected (the same
version and a table naming every message given with --need; or, with
--expect-refusal, no table), 1 otherwise (reason on stderr), 2 for bad
arguments.
"""

import argparse
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from udp_talker import DATA, REQUEST, SHUTDOWN, Talker  # noqa: E402

MSG = struct.Struct("<HHHHI")
INF_MASTER_READY, ASK_MESSAGES_TABLE, RES_MESSAGES_TABLE, ASK_VERSION_OK, RES_VERSION_OK = 1, 2, 3, 10, 11
RECORD = 68


def scramble(data, key):
    return bytes(b ^ key for b in data)


def messages(stream, key):
    """The complete messages at the start of the stream, unscrambled."""
    out, at = [], 0
    while at + MSG.size <= len(stream):
        msg_id, _reserved, size, items, flags = MSG.unpack_from(stream, at)
        if at + MSG.size + size > len(stream):
            break
        out.append((msg_id, items, scramble(stream[at + MSG.size : at + MSG.size + size], key)))
        at += MSG.size + size
    return out


def close(tcp, talker, limit=2.0):
    """Ends both halves: the UDP half's shutdown handshake (ours
    acknowledged and the server's come), then the TCP half.

    The TCP half closed first, or the handshake left half done, leaves the
    server's end of the UDP half waiting out its own shutdown limit when the
    server stops. A server that dropped the connection never answers: the
    limit bounds the wait.
    """
    talker.send_reliable(SHUTDOWN)
    ours = talker.next_id - 1
    end = time.monotonic() + limit
    while time.monotonic() < end and not (talker.peer_shutdown and ours not in talker.unacked):
        talker.receive()
        talker.resend()
    tcp.close()


def run(args):
    deadline = time.monotonic() + args.timeout
    try:
        tcp = socket.create_connection((args.host, args.port), timeout=args.timeout)
    except OSError as error:
        print("community_peer: cannot connect to %s port %d: %s" % (args.host, args.port, error), file=sys.stderr)
        return 1
    pairing = b""
    while len(pairing) < 4:
        try:
            piece = tcp.recv(4 - len(pairing))
        except socket.timeout:
            print("community_peer: no pairing number within the time-out", file=sys.stderr)
            return 1
        if not piece:
            print("community_peer: the TCP half closed before the pairing number", file=sys.stderr)
            return 1
        pairing += piece
    talker = Talker(args.host, args.port)
    talker.send_reliable(REQUEST)
    talker.send_reliable(DATA, pairing)
    asked = False
    asked_table = False
    version = None
    table = None
    while time.monotonic() < deadline:
        talker.receive()
        talker.resend()
        seen = messages(talker.stream, args.key)
        ids = [m[0] for m in seen]
        if not asked and INF_MASTER_READY in ids:
            ask = struct.pack("<i", args.version)
            talker.send_reliable(DATA, MSG.pack(ASK_VERSION_OK, 0, len(ask), 1, 0) + scramble(ask, args.key))
            asked = True
        for msg_id, items, payload in seen:
            if msg_id == RES_VERSION_OK and len(payload) == 4:
                version = struct.unpack("<i", payload)[0]
                if not asked_table:
                    talker.send_reliable(DATA, MSG.pack(ASK_MESSAGES_TABLE, 0, 0, 0, 0))
                    asked_table = True
            if msg_id == RES_MESSAGES_TABLE and len(payload) == items * RECORD:
                table = [payload[i * RECORD : i * RECORD + 64].split(b"\0")[0].decode("latin-1")
                         for i in range(items)]
        if table is not None or (args.expect_refusal and asked and time.monotonic() > deadline - args.timeout / 2):
            break
        # Another version than the one asked fails whatever follows; only a
        # peer expecting the refusal waits to see that no table comes.
        if not args.expect_refusal and version is not None and version != args.version:
            break
    close(tcp, talker)
    if not asked:
        print("community_peer: no InfMasterReady", file=sys.stderr)
        return 1
    if args.expect_refusal:
        if table is not None:
            print("community_peer: version %d was taken" % args.version, file=sys.stderr)
            return 1
        return 0
    if version != args.version or table is None:
        print("community_peer: version answer %r, table %r" % (version, table), file=sys.stderr)
        return 1
    missing = [n for n in args.need if n not in table]
    if missing:
        print("community_peer: the table lacks " + ", ".join(missing), file=sys.stderr)
        return 1
    print("community_peer: version %d, %d messages" % (version, len(table)))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--version", type=int, default=6, help="the protocol version asked for (default 6)")
    parser.add_argument("--key", type=lambda v: int(v, 0), default=0xA7, help="scrambling key (default 0xA7)")
    parser.add_argument("--need", action="append", default=[], help="a message name the table must hold")
    parser.add_argument("--expect-refusal", action="store_true", help="the version must be refused")
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()
    if not 0 < args.port < 65536 or not 0 <= args.key < 256:
        parser.error("a port in 1..65535 and a key in 0..255")
    return run(args)


if __name__ == "__main__":
    sys.exit(main())

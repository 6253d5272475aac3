#!/usr/bin/env python3
"""Decodes the debug services' raw records ("LogLine", "LogTree",
"DebugWatchMsg", "RemoveDebugWatchMsg") from their bytes, independently of
the engine, and prints one JSON object per record.

Input: a file of frames, each a little-endian u32 name length, the message
name, a u32 record size and the record. Every offset, length and terminator
is checked; a record that does not hold exits with status 1 naming it.

  dbgrecords.py FILE        (or - for standard input)
"""
import json
import struct
import sys


class Bad(Exception):
    pass


def u32(data, at):
    if at + 4 > len(data):
        raise Bad("word at %d past the record's %d bytes" % (at, len(data)))
    return struct.unpack_from("<I", data, at)[0]


def i32(data, at):
    return struct.unpack_from("<i", data, at)[0] if at + 4 <= len(data) else u32(data, at)


def string(area, offset, length):
    """A string of `length` bytes at `offset` of the area, with its terminator."""
    if offset < 0 or length < 0 or offset + length + 1 > len(area):
        raise Bad("string [%d, +%d] past the area of %d bytes" % (offset, length, len(area)))
    if area[offset + length] != 0:
        raise Bad("string at %d has no terminator after %d bytes" % (offset, length))
    if 0 in area[offset:offset + length]:
        raise Bad("string at %d holds a zero inside its %d bytes" % (offset, length))
    return area[offset:offset + length].decode("utf-8", errors="strict")


def log_line(data):
    if len(data) < 44:
        raise Bad("LogLine shorter than its 44-byte header")
    area = data[44:]
    if len(area) > 4096:
        raise Bad("LogLine string area of %d bytes passes 4096" % len(area))
    text_len, text_off = u32(data, 8), u32(data, 12)
    file_len, file_off = u32(data, 20), u32(data, 24)
    cat_len, cat_off = u32(data, 0), u32(data, 4)
    if text_off != 0 or file_off != text_len + 1 or cat_off != text_len + 1 + file_len + 1:
        raise Bad("LogLine offsets out of order")
    if len(area) != text_len + file_len + cat_len + 3:
        raise Bad("LogLine size %d does not match its strings" % len(data))
    if data[31] != 0:
        raise Bad("LogLine reserved byte is not 0")
    return {
        "kind": "LogLine",
        "category": string(area, cat_off, cat_len),
        "text": string(area, text_off, text_len),
        "file": string(area, file_off, file_len),
        "line": i32(data, 16),
        "color": [data[28], data[29], data[30]],
        "time": u32(data, 32),
        "free": [i32(data, 36), i32(data, 40)],
    }


def log_tree(data):
    if len(data) < 28:
        raise Bad("LogTree shorter than its 28-byte header")
    area = data[28:]
    if len(area) > 4096:
        raise Bad("LogTree string area passes 4096")
    title_len, title_off = u32(data, 4), u32(data, 8)
    if title_off != 0 or u32(data, 12) != 0 or data[19] != 0:
        raise Bad("LogTree header fields out of place")
    count, at = u32(data, 20), u32(data, 24)
    if at != title_len + 1:
        raise Bad("LogTree first node not after the title")
    nodes = []
    for _ in range(count):
        size, offset = u32(area, at), u32(area, at + 4)
        if offset != at + 8 or size < 1:
            raise Bad("LogTree node at %d malformed" % at)
        nodes.append(string(area, offset, size - 1))
        at = offset + size
    if at != len(area):
        raise Bad("LogTree has %d bytes after its nodes" % (len(area) - at))
    return {
        "kind": "LogTree",
        "value": i32(data, 0),
        "title": string(area, 0, title_len),
        "color": [data[18], data[17], data[16]],
        "path": nodes[:-1],
        "leaf": nodes[-1] if nodes else None,
    }


def watch(data):
    if len(data) < 20:
        raise Bad("DebugWatchMsg shorter than its 20-byte header")
    area = data[20:]
    name_off, name_size = u32(data, 4), u32(data, 8)
    value_off, value_size = u32(data, 12), u32(data, 16)
    if name_off != 0 or value_off != name_size or name_size < 1 or value_size < 1 or data[3] != 0:
        raise Bad("DebugWatchMsg header fields out of place")
    if len(area) != name_size + value_size:
        raise Bad("DebugWatchMsg size does not match its strings")
    return {
        "kind": "DebugWatchMsg",
        "color": [data[0], data[1], data[2]],
        "name": string(area, name_off, name_size - 1),
        "value": string(area, value_off, value_size - 1),
    }


def remove_watch(data):
    if not data or data[-1] != 0:
        raise Bad("RemoveDebugWatchMsg not terminated")
    return {"kind": "RemoveDebugWatchMsg", "name": string(data, 0, len(data) - 1)}


DECODERS = {"LogLine": log_line, "LogTree": log_tree, "DebugWatchMsg": watch,
            "RemoveDebugWatchMsg": remove_watch}


def frames(blob):
    at = 0
    while at < len(blob):
        name_len = u32(blob, at)
        name = blob[at + 4:at + 4 + name_len].decode("ascii")
        at += 4 + name_len
        size = u32(blob, at)
        yield name, blob[at + 4:at + 4 + size]
        at += 4 + size


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    blob = sys.stdin.buffer.read() if argv[1] == "-" else open(argv[1], "rb").read()
    try:
        for number, (name, record) in enumerate(frames(blob)):
            if name not in DECODERS:
                raise Bad("record %d: unknown message %r" % (number, name))
            print(json.dumps(DECODERS[name](bytes(record)), sort_keys=True))
    except (Bad, UnicodeDecodeError) as error:
        print("dbgrecords: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

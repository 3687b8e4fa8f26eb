#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a short run in a target's input format (see FuzzSupport.h and
the targets): real request and reply frames of functions 1, 3, 5, 6 and 16,
exception replies, broadcasts, the host's usual value calls and read lists,
addresses typed in the editor, frames as the tools read them. Run it again after changing an input format.
"""
import os
import struct
import sys

AREAS = ["X", "Y", "M", "SM", "S", "T", "C", "AI", "AQ", "V", "TCV", "CCV", "SV"]
PIECES = "0123456789 -+\t"


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def frame(hex_text):
    body = bytes.fromhex(hex_text)
    return body + crc16(body)


def i32(v):
    return struct.pack("<i", v)


def u16(v):
    return struct.pack("<H", v)


def number(v):
    if 0 <= v <= 0xFF:
        return bytes([0, v])
    if 0 <= v <= 0xFFFF:
        return bytes([1]) + u16(v)
    if -16 <= v <= -1:
        return bytes([2, -1 - v])
    return bytes([3]) + i32(v)


def area(name):
    return bytes([AREAS.index(name)])


def blob(data):
    return u16(len(data)) + bytes(data)


def signed(v):
    return struct.pack("<b", v)


# --- reply path -----------------------------------------------------------

def reply_station(s):
    return bytes([s]) if 0 <= s <= 5 else bytes([6, s])


def reply_header(block=32, station=1, retry_limit=2, multi=0):
    return number(block) + reply_station(station) + signed(retry_limit) + signed(0) + bytes([multi]) + i32(7) + signed(0)


def reply_entry(op, name, start, station, count, category=1, item=1):
    return bytes([op, category + 1, item, 0]) + area(name) + number(start) + reply_station(station) + number(count)


def write_entry(name, start, station, count, data, category=1, item=1):
    return reply_entry(0, name, start, station, count, category, item) + blob(data)


def raw_reply(data):
    return bytes([3, 1]) + blob(data)


def good_reply(data=b""):
    return bytes([3, 3]) + blob(data)


REPLY_SEEDS = {
    # Function 3: V0..V3 read, the slave's reply given byte for byte.
    "read-words-real-reply": reply_header() + reply_entry(1, "V", 0, 1, 4, 0, 0)
    + raw_reply(frame("01 03 08 00 01 00 02 00 03 00 04")),
    # Function 1: 2 bytes of Y, a sound reply built from data bytes.
    "read-bits-good-reply": reply_header() + reply_entry(1, "Y", 0, 1, 2, 0, 0) + good_reply(b"\xA5\x0F"),
    # Function 5: Y5 on, the 8-byte echo.
    "write-coil-echo": reply_header() + write_entry("Y", 5, 1, 1, b"\x01") + raw_reply(bytes.fromhex("01 05 06 05 FF 00 9C B3")),
    # Function 6: V100 = 0x1234, the echo.
    "write-word-echo": reply_header() + write_entry("V", 100, 1, 1, b"\x34\x12") + raw_reply(bytes.fromhex("01 06 02 64 12 34 C4 DA")),
    # Function 16: V100, V101, the confirmation.
    "write-words-confirmation": reply_header() + write_entry("V", 100, 1, 2, b"\x34\x12\xCD\xAB")
    + raw_reply(frame("01 10 02 64 00 02")),
    # A broadcast write: nothing comes back.
    "broadcast-write": reply_header() + write_entry("AQ", 3, 0, 1, b"\x01\x00") + bytes([3, 0]),
    # An exception reply to a read, twice, then silence: retries, then a give-up.
    "exception-then-give-up": reply_header(retry_limit=2) + reply_entry(2, "M", 3, 1, 5)
    + raw_reply(frame("01 81 02")) + raw_reply(frame("01 81 02")) + bytes([3, 0]),
    # A reply with its CRC damaged, then a sound one.
    "bad-crc-then-good": reply_header() + reply_entry(1, "TCV", 10, 2, 3, 0, 0)
    + bytes([3, 6]) + blob(b"\x11\x22\x33\x44\x55\x66") + u16(4) + b"\x5A" + good_reply(b"\x11\x22"),
    # Multi-station: one-shot reads for two stations, a rebuilt read list, sound replies.
    "multi-station-cycle": reply_header(block=4, multi=1) + reply_entry(2, "M", 3, 2, 5) + reply_entry(2, "V", 100, 3, 9, 2, 2)
    + bytes([6, 3]) + area("X") + number(0) + number(16) + bytes([1]) + area("CCV") + number(250) + number(10) + bytes([2])
    + area("SV") + number(150) + number(4) + bytes([1]) + bytes([9, 7]) + blob(b"") * 8,
    # Online value writes served with sound echoes.
    "set-values-served": reply_header(block=4) + bytes([5]) + area("V") + number(10) + reply_station(1) + bytes([10 + 4])
    + blob(bytes(range(20))) + bytes([5]) + area("C") + number(250) + reply_station(1) + bytes([3 + 4]) + blob(b"\x01\x00\x01")
    + bytes([9, 7]) + blob(b"") * 8,
}


# --- values ---------------------------------------------------------------

def values_header(multi=0, run_mode=0, block=4, station=1):
    return bytes([multi, run_mode]) + number(block) + bytes([station]) + signed(0) + signed(0)


def v_station(s):
    return bytes([1, s])


def v_set(name, address, station, count, data):
    return bytes([0]) + area(name) + number(address) + v_station(station) + number(count) + blob(data)


def v_get(name, address, station, count, initial=0):
    return bytes([1]) + area(name) + number(address) + v_station(station) + number(count) + bytes([initial])


VALUE_SEEDS = {
    "offline-word-read-back": values_header() + v_set("V", 10, 0, 1, b"\x34\x12") + v_get("V", 10, 0, 1, 6),
    "offline-bits-across-bytes": values_header() + v_set("Y", 6, 0, 4, b"\x01\x00\x01\x01") + v_get("Y", 4, 0, 8),
    "online-words-in-blocks": values_header(run_mode=2) + v_set("V", 100, 0, 10, bytes(range(20))) + bytes([3, 3])
    + v_get("V", 98, 0, 14),
    "online-bits-padded": values_header(run_mode=2) + v_set("M", 5, 0, 3, b"\x01\x00") + bytes([3, 2]) + v_get("M", 0, 0, 16),
    "link-failed-shows-at-once": values_header(run_mode=2) + bytes([2, 4, 1]) + v_set("SV", 150, 0, 6, bytes(range(1, 13)))
    + v_get("SV", 150, 0, 6),
    "multi-station-bits": values_header(multi=1) + v_get("Y", 6, 3, 4) + v_set("Y", 13, 2, 1, b"\x01") + v_get("Y", 8, 2, 8)
    + v_get("Y", 8, 3, 8),
    "past-the-area": values_header() + v_set("CCV", 250, 0, 10, bytes(range(20))) + v_get("CCV", 250, 0, 10)
    + v_get("V", -1, 0, 1) + v_get("X", 1020, 0, 8),
    "local-only-areas-online": values_header(run_mode=2, block=2) + v_set("X", 0, 0, 3, b"\x01\x01\x01")
    + v_set("AI", 7, 0, 3, bytes(range(6))) + bytes([3, 15]) + v_get("X", 0, 0, 3) + v_get("AI", 7, 0, 3),
}


# --- planning -------------------------------------------------------------

def plan_header(block, station=1, multi=0):
    return bytes([2]) + number(block) + number(station) + bytes([multi]) + signed(0) + signed(0)


def plan_vars(*vars_):
    out = bytes([0, len(vars_)])
    for name, start, count, station in vars_:
        out += area(name) + number(start) + number(count) + bytes([station])
    return out


def once(name, start, count, station=0, category=1, item=1):
    return bytes([category, item]) + area(name) + number(start) + number(count) + bytes([station]) + signed(0)


def once_reads(*reads):
    return bytes([2, len(reads) - 1]) + b"".join(reads)


PLAN_SEEDS = {
    "gap-read-along": plan_header(32) + plan_vars(("V", 10, 2, 0), ("V", 0, 4, 0)),
    "overlap-past-limit": plan_header(32) + plan_vars(("V", 0, 30, 0), ("V", 20, 20, 0)),
    "long-variable-cut": plan_header(32) + plan_vars(("V", 0, 100, 0)),
    "bits-nested-and-unaligned": plan_header(4) + plan_vars(("M", 0, 32, 0), ("M", 8, 1, 0), ("X", 3, 16, 0), ("X", 20, 1, 0)),
    "area-order": plan_header(8) + plan_vars(("Y", 0, 1, 0), ("V", 0, 1, 0), ("X", 0, 1, 0), ("SV", 150, 10, 0)),
    "multi-station-groups": plan_header(8, multi=1) + plan_vars(("M", 0, 1, 2), ("M", 0, 1, 1), ("V", 0, 1, 2), ("M", 9, 30, 2)),
    "one-shot-pieces": plan_header(4) + once_reads(once("M", 3, 5), once("M", 8, 8), once("M", 3, 5))
    + bytes([3, 0, 10, 0]) + once_reads(once("V", 100, 25), once("V", 100, 25, item=2)),
    "near-the-16-bit-end": plan_header(16) + plan_vars(("S", 0x8FF0 - 8, 64, 0), ("TCV", 0xC3F0, 64, 0))
    + once_reads(once("S", 0x8FF0 - 5, 300)),
}


# --- editor ---------------------------------------------------------------

def typed(text):
    out = bytes([0, len(text)])
    for c in text:
        out += bytes([PIECES.index(c)])
    return out


def check(name, text, span=0, language=1, address_type=0):
    return bytes([0]) + area(name) + typed(text) + number(span) + bytes([language, 0, address_type]) + i32(-99)


def series(name, start, copies, step, language=1):
    return bytes([2]) + area(name) + number(start) + bytes([0, copies]) + number(step) + bytes([language])


EDITOR_SEEDS = {
    "last-address-and-span": check("X", "1023") + check("X", "1023", span=1) + check("M", "12287") + check("M", "12286"),
    "type-empty-spaces": check("V", "", address_type=0) + check("V", "", address_type=1) + check("V", "1 0", address_type=1)
    + check("SM", " 10", language=0),
    "signs-and-tabs": check("S", "+12") + check("S", "-5") + check("S", "\t7") + check("SV", "154", address_type=1)
    + bytes([1]) + typed("0042") + i32(123456) + bytes([3]),
    "series-held-at-last": series("X", 1000, 3, 10) + series("X", 1003, 2, 10) + series("X", 1014, 1, 10, language=0)
    + series("SM", 0, 2, 107) + series("SV", 150, 3, 1),
    "series-below-zero": series("V", 5, 4, -3) + series("C", 0, 0, 1) + series("AI", 200, 63, 1, language=2),
}

FRAME_SEEDS = {
    "read-holding-request": frame("01 03 00 6B 00 03"),
    "read-holding-reply": frame("02 03 04 12 34 56 78"),
    "exception-reply": frame("01 83 02"),
    "write-multiple-request": frame("01 10 02 00 00 02 04 00 0A 01 02"),
    "read-write-request": frame("01 17 00 00 00 01 00 10 00 01 02 12 34"),
    "report-slave-id": frame("01 11"),
    "bad-crc": bytes.fromhex("01 03 00 6B 00 03 74 18"),
    "cut-short": bytes.fromhex("01 10 02 00"),
}

TARGETS = {"reply": REPLY_SEEDS, "values": VALUE_SEEDS, "planning": PLAN_SEEDS, "editor": EDITOR_SEEDS,
           "frames": FRAME_SEEDS}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target, seeds in TARGETS.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            os.remove(os.path.join(folder, old))
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
    print("make-corpus: %d seeds in %s" % (sum(len(s) for s in TARGETS.values()), root))
    return 0


if __name__ == "__main__":
    sys.exit(main())

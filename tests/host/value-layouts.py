#!/usr/bin/python3
# Prints the rows of HostValueLayout's table (ValueLayoutTest.cpp): each
# value laid out by Python's struct, an encoder independent of qx-host's.
# ABCD is struct's big-endian form and DCBA its little-endian one; CDAB and
# BADC are made from those by the words' order and the bytes in each word.
import struct

def words(data):
    return [data[i] << 8 | data[i + 1] for i in range(0, len(data), 2)]

def layouts(code, value):
    big = struct.pack('>' + code, value)
    little = struct.pack('<' + code, value)
    return {
        'ABCD': words(big),
        'DCBA': words(little),
        'CDAB': list(reversed(words(big))),
        'BADC': words(bytes(b for i in range(0, len(big), 2) for b in (big[i + 1], big[i]))),
    }

def text_words(text, n, swapped):
    data = text.encode('ascii').ljust(n + n % 2, b'\0')
    pairs = [(data[i + 1], data[i]) if swapped else (data[i], data[i + 1]) for i in range(0, len(data), 2)]
    return [a << 8 | b for a, b in pairs]

ROWS = [
    ('u32', 'I', '305419896', 0x12345678, '305419896'),
    ('s32', 'i', '-2', -2, '-2'),
    ('f32', 'f', '3.14', 3.14, '3.1400001'),
    ('u64', 'Q', '0x0102030405060708', 0x0102030405060708, '72623859790382856'),
    ('s64', 'q', '-9223372036854775807', -9223372036854775807, '-9223372036854775807'),
    ('f64', 'd', '-2.5e-300', -2.5e-300, '-2.5e-300'),
]

for fmt, code, given, value, shown in ROWS:
    for order, ws in layouts(code, value).items():
        print('        {"%s", "%s", "%s", {%s}, "%s"},' % (
            fmt, order, given, ', '.join('0x%04X' % w for w in ws), shown))
for fmt, swapped in (('str:5', False), ('str-swap:5', True)):
    ws = text_words('Hello', 5, swapped)
    print('        {"%s", "ABCD", "Hello", {%s}, "Hello"},' % (fmt, ', '.join('0x%04X' % w for w in ws)))

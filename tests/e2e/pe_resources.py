"""Reads the resources of a PE (.exe) file: the version block, the
manifest and the message table, straight from the file's resource
section."""
import struct

RT_MESSAGETABLE = 11
RT_VERSION = 16
RT_MANIFEST = 24


def resources(data: bytes):
    """{(type id, name id, language): bytes} of every resource with numeric ids."""
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in spans:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError("RVA %#x in no section" % rva)

    base = offset(resource_rva)
    found = {}

    def walk(directory, ids):
        named, numbered = struct.unpack_from("<12xHH", data, directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            key = ids + (None if name & 0x80000000 else name,)
            if target & 0x80000000:
                walk(base + (target & 0x7FFFFFFF), key)
            else:
                rva, size = struct.unpack_from("<II", data, base + target)
                found[key] = data[offset(rva):offset(rva) + size]

    walk(base, ())
    return found


def _align(n):
    return (n + 3) & ~3


def _node(block, at):
    """One VS_VERSIONINFO-style node: (key, value bytes or text, children), end."""
    length, value_length, kind = struct.unpack_from("<HHH", block, at)
    end = at + length
    key_end = at + 6
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[at + 6:key_end].decode("utf-16-le")
    p = _align(key_end + 2)
    if kind == 1:  # text: up to its terminating NUL
        stop = p
        while stop < end and block[stop:stop + 2] != b"\0\0":
            stop += 2
        value = block[p:stop].decode("utf-16-le")
        p = _align(p + 2 * value_length)
    else:
        value = block[p:p + value_length]
        p = _align(p + value_length)
    children = []
    while p < end:
        child, p = _node(block, p)
        children.append(child)
        p = _align(p)
    return (key, value, children), end


def version_info(block: bytes):
    """(file version as four numbers, product version as four numbers,
    {string name: value} of every string table)."""
    (key, fixed, children), _ = _node(block, 0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed, 0)[0] != 0xFEEF04BD:
        raise ValueError("no version block")
    ms, ls, pms, pls = struct.unpack_from("<4I", fixed, 8)
    split = lambda hi, lo: (hi >> 16, hi & 0xFFFF, lo >> 16, lo & 0xFFFF)
    strings = {}
    for name, _, tables in children:
        if name == "StringFileInfo":
            for _, _, pairs in tables:
                strings.update((k, v) for k, v, _ in pairs)
    return split(ms, ls), split(pms, pls), strings


def message_table(block: bytes):
    """{message ID: text} of a message table resource; the ID as the table
    holds it, severity bits and all."""
    messages = {}
    (count,) = struct.unpack_from("<I", block, 0)
    for i in range(count):
        low, high, at = struct.unpack_from("<III", block, 4 + 12 * i)
        for message_id in range(low, high + 1):
            length, flags = struct.unpack_from("<HH", block, at)
            raw = block[at + 4:at + length]
            text = raw.decode("utf-16-le") if flags & 1 else raw.decode("latin-1")
            messages[message_id] = text.rstrip("\0")
            at += length
    return messages

"""A status page whose history holds a simulated week, as a run of the
program would read it back: for the browser test and the benchmark."""
import math
import random
import re
import urllib.parse

WEEK_ENTRIES = 2016  # one run every five minutes
SPACING = 300


def encode(text):
    """A field of the history block: only the plain bytes stay as they are."""
    return "".join(c if re.match(r"[A-Za-z0-9._:/\\(),=]", c) else "%%%02X" % ord(c) for c in text)


def simulated_week(end, count=WEEK_ENTRIES):
    """(time, reply or None) for `count` runs five minutes apart up to
    `end`: the mains swinging over the day, a night on battery, a stretch
    with no UPS and a temperature sensor that now and then sends --.-."""
    rnd = random.Random(20261216)
    entries = []
    battery = 13.6
    for i in range(count):
        t = end - (count - 1 - i) * SPACING
        day = (t % 86400) / 86400
        if 1000 <= i < 1006:
            entries.append((t, None))
            continue
        on_battery = 700 <= i < 712
        battery = battery - 0.12 if on_battery else min(13.6, battery + 0.02)
        mains = 0.0 if on_battery else 221 + 9 * math.sin(2 * math.pi * day) + rnd.uniform(-2, 2)
        load = 15 + 10 * math.sin(2 * math.pi * (day - 0.25)) + rnd.uniform(-2, 2)
        temp = "--.-" if i % 97 == 5 else "%04.1f" % (29 + 3 * math.sin(2 * math.pi * day))
        reply = "(%05.1f %05.1f %05.1f %03d %04.1f %04.1f %s %s\r" % (
            mains, 0 if i < 700 else 180.0, 220 + rnd.uniform(-1, 1), round(load),
            50 + 0.1 * round(math.sin(2 * math.pi * day * 3)), battery, temp,
            "10001000" if on_battery else "00001000")
        entries.append((t, reply))
    return entries


def page_of(entries, ports=None):
    """The smallest page that counts as the program's, holding `entries`;
    `ports` maps an entry's index to its port, COM3 where it does not."""
    ports = ports or {}
    block = "".join("%d %s %s\n" % (t, encode(ports.get(i, "COM3")), encode(r)) if r else "%d\n" % t
                    for i, (t, r) in enumerate(entries))
    return ('<!DOCTYPE html>\n<html><head><meta name="generator" content="linewatcher">\n'
            "<!--linewatcher-history 1\n" + block + "-->\n</head><body></body></html>\n").encode()


def history_of(page):
    """(time, reply or None) for each entry of the page's history block."""
    block = re.search(rb"<!--linewatcher-history 1\n(.*?)-->", page, re.S).group(1).decode()
    entries = []
    for line in block.splitlines():
        fields = line.split(" ")
        reply = urllib.parse.unquote_to_bytes(fields[2]).decode("latin-1") if len(fields) > 1 else None
        entries.append((int(fields[0]), reply))
    return entries

"""Reads gold's link map (-Map) for scripts/startup-order.

  link_map.py bounds MAP BOUNDS NAMES   .rodata's input sections, for the preloaded first_touch.c:
                                        their starts (and the end) in BOUNDS, "start name" in NAMES
  link_map.py check EXE LIST            one bench summary line: whether the listed sections that
                                        the executable has lie together, in the list's order (its
                                        map is EXE.map, written by the link that laid it out)
"""
import os
import re
import subprocess
import sys


def input_sections(link_map, output):
    """(address, size, name) of the output section's input sections with a size, by address.
    Merged strings and constants are pieces of their own, named "** merge ..."."""
    pieces, pending, inside = [], None, False
    for line in open(link_map, errors="replace"):
        m = re.match(r"^(\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+))?", line)
        if m:  # an output section starts
            inside = m.group(1) == output
            pending = None
            continue
        if not inside:
            continue
        # " .rodata.name  0xADDR  0xSIZE file", the numbers on the next line when the name is long
        m = re.match(r"^ (\.\S+|\*\* merge \w+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+))?", line)
        if m:
            pending = m.group(1)
            if m.group(2):
                pieces.append((int(m.group(2), 16), int(m.group(3), 16), pending))
                pending = None
            continue
        m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)(\s|$)", line)
        if pending and m:
            pieces.append((int(m.group(1), 16), int(m.group(2), 16), pending))
        pending = None
    return sorted(p for p in pieces if p[1] > 0)


def bounds(link_map, bounds_file, names_file):
    pieces = input_sections(link_map, ".rodata")
    if not pieces:
        sys.exit("no .rodata input sections in " + link_map)
    with open(bounds_file, "w") as b, open(names_file, "w") as n:
        for address, _, name in pieces:
            b.write(f"{address:x}\n")
            n.write(f"{address:x} {name}\n")
        b.write(f"{pieces[-1][0] + pieces[-1][1]:x}\n")


def in_place(pieces, order):
    """How many listed sections the output section has, and whether they form one run in order."""
    ranks = [order.get(name) for _, _, name in pieces]
    listed = [i for i, r in enumerate(ranks) if r is not None]
    if not listed:
        return 0, True
    run = ranks[listed[0]:listed[-1] + 1]
    return len(listed), None not in run and run == sorted(run)


def output_sections(link_map):
    """{name: (address, size)} of the map's output sections."""
    found = {}
    for line in open(link_map, errors="replace"):
        m = re.match(r"^(\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
        if m:
            found.setdefault(m.group(1), (int(m.group(2), 16), int(m.group(3), 16)))
    return found


def check(executable, section_list):
    def report(figure, ok):
        print(f"summary: start-up layout: listed sections together | {figure} |"
              f" in list order, nothing between | {'met' if ok else 'OVER'}")

    link_map = executable + ".map"
    if not os.path.exists(link_map):
        return report("not laid out (no link map)", False)
    # A map left by an earlier link no longer describes the executable.
    headers = subprocess.run(["readelf", "-SW", executable], capture_output=True, text=True).stdout
    actual = {m.group(1): (int(m.group(2), 16), int(m.group(3), 16)) for m in re.finditer(
        r"\]\s+(\.\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", headers)}
    mapped = output_sections(link_map)
    if any(actual.get(name) != mapped.get(name) for name in (".text", ".rodata")):
        return report("link map older than the executable", False)
    order = {}
    for line in open(section_list):
        order.setdefault(line.strip(), len(order))
    figures, ok = [], True
    for output, label in ((".text", "code"), (".rodata", "data")):
        count, together = in_place(input_sections(link_map, output), order)
        figures.append(f"{label} {count}")
        ok = ok and count > 0 and together
    report(", ".join(figures), ok)


if __name__ == "__main__":
    {"bounds": bounds, "check": check}[sys.argv[1]](*sys.argv[2:])

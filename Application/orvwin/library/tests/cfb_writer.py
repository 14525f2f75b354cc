"""A small compound-file (OLE structured storage, version 3) writer, so that
test files are made without the program's own writer. olefile reads what it
writes. A tree is a dict: name -> bytes (a stream) or dict (a storage)."""
import struct

SECTOR = 512
MINI = 64
CUTOFF = 4096
FREE, END, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
NOSTREAM = 0xFFFFFFFF


def _key(name):
    # The order of siblings in a directory tree: shorter names first, then
    # the names compared in upper case.
    return (len(name), name.upper())


class _Entry:
    def __init__(self, name, kind, data=None):
        self.name, self.kind, self.data = name, kind, data
        self.left = self.right = self.child = NOSTREAM
        self.red = False
        self.start, self.size = END, 0


def _tree(entries, nodes, depth=0, out=None):
    """Balanced binary tree of sibling ids; returns (root id, depths)."""
    if out is None:
        out = {}
    if not nodes:
        return NOSTREAM, out
    mid = len(nodes) // 2
    node = nodes[mid]
    out[node] = depth
    entries[node].left, _ = _tree(entries, nodes[:mid], depth + 1, out)
    entries[node].right, _ = _tree(entries, nodes[mid + 1:], depth + 1, out)
    return node, out


def _add(entries, tree):
    ids = []
    for name in sorted(tree, key=_key):
        value = tree[name]
        if isinstance(value, dict):
            e = _Entry(name, 1)
            entries.append(e)
            ids.append(len(entries) - 1)
            e.child = _add(entries, value)
        else:
            entries.append(_Entry(name, 2, bytes(value)))
            ids.append(len(entries) - 1)
    root, depths = _tree(entries, ids)
    # Leaves on an incomplete last level are red, so every path holds as
    # many black entries.
    if depths:
        deepest = max(depths.values())
        if len([d for d in depths.values() if d == deepest]) != 2 ** deepest:
            for node, d in depths.items():
                if d == deepest:
                    entries[node].red = True
    return root


def write(path, tree):
    entries = [_Entry("Root Entry", 5)]
    entries[0].child = _add(entries, tree)

    sectors = []  # (content, chain kind) appended in order

    def alloc(data):
        first = len(sectors)
        n = max(1, (len(data) + SECTOR - 1) // SECTOR)
        for i in range(n):
            sectors.append(data[i * SECTOR:(i + 1) * SECTOR].ljust(SECTOR, b"\0"))
        return first, n

    chains = []  # (first sector, count): contiguous chains

    # Small streams in the mini stream.
    mini = bytearray()
    minifat = []
    for e in entries:
        if e.kind != 2:
            continue
        e.size = len(e.data)
        if e.size == 0:
            e.start = END
        elif e.size < CUTOFF:
            first = len(mini) // MINI
            n = (e.size + MINI - 1) // MINI
            mini += e.data.ljust(n * MINI, b"\0")
            minifat += [first + i + 1 for i in range(n - 1)] + [END]
            e.start = first
    # Large streams, the mini stream, the mini FAT and the directory.
    for e in entries:
        if e.kind == 2 and e.size >= CUTOFF:
            e.start, n = alloc(e.data)
            chains.append((e.start, n))
    if mini:
        entries[0].start, n = alloc(bytes(mini))
        entries[0].size = len(mini)
        chains.append((entries[0].start, n))
    minifat_start, minifat_count = END, 0
    if minifat:
        data = struct.pack("<%dI" % len(minifat), *minifat)
        minifat_start, minifat_count = alloc(data)
        chains.append((minifat_start, minifat_count))
    directory = b""
    for e in entries:
        name = e.name.encode("utf-16-le")
        assert len(name) <= 62, e.name
        directory += struct.pack("<64sHBB3I16sI8s8sIII", name.ljust(64, b"\0"), len(name) + 2 if e.kind else 0,
                                 e.kind, 0 if e.red else 1, e.left, e.right, e.child, b"\0" * 16, 0, b"\0" * 8,
                                 b"\0" * 8, e.start, e.size, 0)
    unused = struct.pack("<64sHBB3I16sI8s8sIII", b"", 0, 0, 0, NOSTREAM, NOSTREAM, NOSTREAM, b"\0" * 16, 0,
                         b"\0" * 8, b"\0" * 8, 0, 0, 0)
    while len(directory) % SECTOR:
        directory += unused
    dir_start, dir_count = alloc(directory)
    chains.append((dir_start, dir_count))

    # FAT sectors follow, then the DIFAT sectors that list the FAT sectors
    # beyond the header's 109; both count themselves.
    per_sector = SECTOR // 4
    fat_count = 1
    while True:
        difat_count = max(0, fat_count - 109 + per_sector - 2) // (per_sector - 1)
        if len(sectors) + fat_count + difat_count <= fat_count * per_sector:
            break
        fat_count += 1
    fat = [FREE] * (fat_count * per_sector)
    for first, n in chains:
        for i in range(n):
            fat[first + i] = first + i + 1 if i + 1 < n else END
    fat_start = len(sectors)
    difat_start = fat_start + fat_count
    for i in range(fat_count):
        fat[fat_start + i] = FATSECT
    for i in range(difat_count):
        fat[difat_start + i] = DIFSECT
    fat_bytes = struct.pack("<%dI" % len(fat), *fat)
    for i in range(fat_count):
        sectors.append(fat_bytes[i * SECTOR:(i + 1) * SECTOR])
    fat_sectors = [fat_start + i for i in range(fat_count)]
    rest = fat_sectors[109:]
    for i in range(difat_count):
        listed = rest[i * (per_sector - 1):(i + 1) * (per_sector - 1)]
        listed += [FREE] * (per_sector - 1 - len(listed))
        following = difat_start + i + 1 if i + 1 < difat_count else END
        sectors.append(struct.pack("<%dI" % per_sector, *(listed + [following])))

    difat = fat_sectors[:109] + [FREE] * (109 - min(fat_count, 109))
    header = struct.pack("<8s16sHHHHH6s9I", b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", b"\0" * 16, 0x3E, 3,
                         0xFFFE, 9, 6, b"\0" * 6, 0, fat_count, dir_start, 0, CUTOFF, minifat_start, minifat_count,
                         difat_start if difat_count else END, difat_count)
    header += struct.pack("<109I", *difat)
    assert len(header) == SECTOR
    with open(path, "wb") as f:
        f.write(header)
        for s in sectors:
            f.write(s)

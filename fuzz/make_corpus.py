#!/usr/bin/env python3
"""Writes the starting corpora of the fuzz targets into fuzz/corpus/<target>/.

Valid files come from the project's own tools in a built tree (gfxbuild's pictures in
BUILD/data/GFX, pcxtool frompng, amdtool build and vgm), the chip's reference logs and the
background's script; the edge cases are made here byte by byte.
Usage: fuzz/make_corpus.py BUILD_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def put(target, name, data):
    path = os.path.join(HERE, "corpus", target, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---- pictures ---------------------------------------------------------------------------

def pcx_header(version=5, encoding=1, bits=8, window=(0, 0, 9, 4), planes=1, bytes_per_line=None,
               manufacturer=10):
    xmin, ymin, xmax, ymax = window
    if bytes_per_line is None:
        bytes_per_line = max(0, xmax - xmin + 1)
    head = struct.pack("<BBBBhhhh", manufacturer, version, encoding, bits, xmin, ymin, xmax, ymax)
    head += bytes(53) + struct.pack("<BH", planes, bytes_per_line) + bytes(60)
    assert len(head) == 128
    return head


def rle_line(pixels):
    out = bytearray()
    for p in pixels:
        if p >= 192:
            out += bytes([0xC1, p])
        else:
            out.append(p)
    return bytes(out)


def palette_block(marker=12):
    return bytes([marker]) + bytes((i * 7 + c * 50) % 256 for i in range(256) for c in range(3))


def picture(width, height, **kw):
    window = kw.pop("window", (0, 0, width - 1, height - 1))
    bpl = kw.pop("bytes_per_line", width)
    marker = kw.pop("marker", 12)
    with_palette = kw.pop("with_palette", True)
    data = b"".join(rle_line([(x * 3 + y * 5) % 256 for x in range(bpl)]) for y in range(height))
    out = pcx_header(window=window, bytes_per_line=bpl, **kw) + data
    if with_palette:
        out += palette_block(marker)
    return out


def tiny_png(path, width, height):
    raw = b"".join(b"\0" + bytes((x * 40 + y * 20) % 256 for x in range(width) for _ in range(3))
                   for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def pictures(build):
    gfx = os.path.join(build, "data", "GFX")
    for name in ["HINTER~2.PCX", "CURRY1.PCX", "DONUT1.PCX", "WOLKE1.PCX", "FLUGI1.PCX", "PANIC1.PCX"]:
        with open(os.path.join(gfx, name), "rb") as f:
            put("fuzz_pcx", "show-" + name.replace("~", "_").lower(), f.read())
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "tiny.png")
        tiny_png(png, 12, 7)
        out = os.path.join(tmp, "tiny.pcx")
        subprocess.run([os.path.join(build, "bin", "pcxtool"), "frompng", png, out], check=True)
        with open(out, "rb") as f:
            put("fuzz_pcx", "pcxtool-frompng-12x7.pcx", f.read())

    put("fuzz_pcx", "edge-version3.pcx", picture(10, 5, version=3))
    put("fuzz_pcx", "edge-no-palette-marker.pcx", picture(10, 5, marker=0))
    put("fuzz_pcx", "edge-shorter-than-palette.pcx", picture(8, 2, with_palette=False))
    put("fuzz_pcx", "edge-header-only.pcx", pcx_header())
    put("fuzz_pcx", "edge-cut-header.pcx", pcx_header()[:60])
    put("fuzz_pcx", "edge-not-pcx.pcx", pcx_header(manufacturer=9) + palette_block())
    put("fuzz_pcx", "edge-16-colours.pcx", pcx_header(bits=1, planes=4, window=(0, 0, 15, 3), bytes_per_line=2) + bytes(64))
    put("fuzz_pcx", "edge-2-colours.pcx", pcx_header(bits=1, window=(0, 0, 15, 3), bytes_per_line=2) + bytes(16))
    put("fuzz_pcx", "edge-wrong-kind.pcx", pcx_header(bits=4) + bytes(16))
    put("fuzz_pcx", "edge-ymin-10.pcx", picture(10, 5, window=(0, 10, 9, 14)))
    put("fuzz_pcx", "edge-xmin-10.pcx", picture(10, 5, window=(10, 0, 19, 4)))
    put("fuzz_pcx", "edge-wider-than-320.pcx", picture(330, 3))
    put("fuzz_pcx", "edge-taller-than-200.pcx", picture(4, 205))
    put("fuzz_pcx", "edge-padded-lines.pcx", picture(9, 4, window=(0, 0, 8, 3), bytes_per_line=10))
    # A run of 20 across the end of a 10-byte line, then the next line.
    crossing = pcx_header(window=(0, 0, 9, 1)) + bytes([0xD4, 7]) + bytes(range(10)) + palette_block()
    put("fuzz_pcx", "edge-run-crosses-line.pcx", crossing)
    put("fuzz_pcx", "edge-count-192.pcx", pcx_header(window=(0, 0, 3, 0)) + bytes([0xC0, 9, 1, 2, 3, 4]) + palette_block())
    put("fuzz_pcx", "edge-data-ends-early.pcx", pcx_header(window=(0, 0, 99, 49)) + bytes([0xFF, 3]) * 10)
    put("fuzz_pcx", "edge-negative-window.pcx", picture(5, 5, window=(0, -3, 4, 1)))

    # The tools' general reader: small pictures of the show and the layouts of other writers.
    for name in ["show-curry1.pcx", "pcxtool-frompng-12x7.pcx", "edge-run-crosses-line.pcx", "edge-count-192.pcx",
                 "edge-padded-lines.pcx", "edge-negative-window.pcx", "edge-no-palette-marker.pcx",
                 "edge-16-colours.pcx", "edge-data-ends-early.pcx"]:
        with open(os.path.join(HERE, "corpus", "fuzz_pcx", name), "rb") as f:
            put("fuzz_pcxfile", name, f.read())
    put("fuzz_pcxfile", "edge-largest-window.pcx", pcx_header(window=(0, 0, 16383, 16383)) + bytes([0xFF, 1]) * 64)
    put("fuzz_pcxfile", "edge-beyond-largest.pcx", pcx_header(window=(0, 0, 16384, 0)) + bytes([0xFF, 1]) * 64)


# ---- modules and song texts -------------------------------------------------------------

INSTRUMENTS = """instrument 01 "bass"   21 1A F4 47 00  21 00 F3 27 00  0A
instrument 02 "lead"   61 1E F2 25 00  61 03 E1 15 00  0C
instrument 03 "drum"   01 00 F8 66 00  00 00 F6 56 00  0F
"""


def song_text(rows_by_pattern, order, name="seed"):
    text = 'song "%s"\nauthor "fuzz"\n\n' % name + INSTRUMENTS + "\norder " + " ".join(map(str, order)) + "\n"
    for k, rows in enumerate(rows_by_pattern):
        text += "\npattern %d\n" % k
        for row, cells in sorted(rows.items()):
            line = ["            "] * 9
            for c, cell in cells.items():
                line[c] = cell
            text += "%02d | " % row + " | ".join(line) + " |\n"
    return text


SMALL_SONGS = {
    "one-note": song_text([{0: {0: "C-4 01 . ..."}}], [0]),
    # Every effect once, on several channels.
    "effects": song_text([{
        0: {0: "C-4 01 0 4:7", 1: "E-4 02 1 010", 2: "G-3 03 2 005", 3: "A-4 02 3 5:2"},
        4: {0: "--- .. 4 030", 1: "C-5 .. 8 012", 2: "--- .. 9 0:1", 3: "--- .. 9 1:1"},
        8: {0: "--- .. 9 2:3", 1: "--- .. 9 3:2", 2: "--- .. 9 4:9", 3: "--- .. 9 5:9"},
        12: {0: "B-7 01 0 1:1", 1: "C-0 02 2 127", 4: "D-2 01 7 003"},
        16: {5: "--- .. 7 000", 6: "--- .. 7 050"},
        20: {8: "--- .. 6 010"},
    }, {
        0: {0: "F#3 01 . ...", 8: "--- .. 5 000"},
    }], [0, 1]),
    "jumps": song_text([{0: {0: "C-4 01 . ...", 8: "--- .. 6 032"}},
                        {0: {1: "D-4 02 . ..."}, 5: {2: "--- .. 5 000"}}], [0, 1, 0]),
}


def amdtool(build, *args):
    subprocess.run([os.path.join(build, "bin", "amdtool"), *args], check=True)


def modules(build):
    song = os.path.join(SOURCE, "assets", "song", "kluvenor.song")
    with open(song, "rb") as f:
        put("fuzz_songtext", "kluvenor.song", f.read())
    with open(os.path.join(build, "data", "KLUVENOR.AMD"), "rb") as f:
        put("fuzz_module", "kluvenor.amd", f.read())
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in SMALL_SONGS.items():
            put("fuzz_songtext", name + ".song", text.encode())
            src = os.path.join(tmp, name + ".song")
            out = os.path.join(tmp, name + ".amd")
            with open(src, "w") as f:
                f.write(text)
            amdtool(build, "build", src, "-o", out)
            with open(out, "rb") as f:
                put("fuzz_module", name + ".amd", f.read())

    with open(os.path.join(HERE, "corpus", "fuzz_module", "one-note.amd"), "rb") as f:
        base = bytearray(f.read())
    def variant(name, change):
        data = bytearray(base)
        change(data)
        put("fuzz_module", "edge-" + name + ".amd", bytes(data))
    count_at = 1072 + 18 * (base[933] + 1)
    first_item = count_at + 4
    variant("track-count-0", lambda d: d.__setitem__(slice(count_at, count_at + 2), b"\0\0"))
    variant("last-pattern-255", lambda d: d.__setitem__(933, 255))
    variant("song-length-0", lambda d: d.__setitem__(932, 0))
    variant("skip-80", lambda d: d.__setitem__(first_item, 0x80))
    variant("missing-track", lambda d: d.__setitem__(slice(1072, 1074), b"\x07\0"))
    variant("track-number-576", lambda d: d.__setitem__(slice(count_at + 2, count_at + 4), struct.pack("<H", 576)))
    variant("cut-in-track", lambda d: d.__delitem__(slice(first_item + 2, None)))
    variant("cut-in-order", lambda d: d.__delitem__(slice(940, None)))
    put("fuzz_module", "edge-empty.amd", b"")

    put("fuzz_songtext", "edge-crlf.song", SMALL_SONGS["one-note"].replace("\n", "\r\n").encode())
    put("fuzz_songtext", "edge-escapes.song",
        SMALL_SONGS["one-note"].replace('"seed"', '"a\\"b\\\\c\\x41"').encode())
    put("fuzz_songtext", "edge-no-closing-bar.song",
        SMALL_SONGS["one-note"].replace("            |\n", "\n").encode())
    # 65 patterns of nine different one-note tracks: more than the 576 track numbers.
    # Track k * 9 + c holds one note, placed so that no two tracks are alike.
    many = []
    for k in range(65):
        rows = {}
        for c in range(9):
            i = k * 9 + c
            note = ["C-", "D-", "E-", "F-", "G-", "A-", "B-"][i // 64 % 7] + str(3 + i // 448)
            rows.setdefault(i % 64, {})[c] = note + " 01 . ..."
        many.append(rows)
    put("fuzz_songtext", "edge-too-many-tracks.song", song_text(many, list(range(65))).encode())
    put("fuzz_songtext", "edge-errors.song",
        b'song "x\nauthor 5\ninstrument 27 "" 00\norder 3\npattern 1\n64 | C-9 99 G 1:99 |\nfoo\n')


# ---- chip command streams -----------------------------------------------------------------

def write(reg, value):
    return bytes([0, reg, value])


def render(count):
    assert count < 1024
    return bytes([6, count & 255, count >> 8])


def song_stream(build, module, ticks, samples_per_tick):
    """The player's register writes for a module, tick by tick, with renders between ticks."""
    listing = subprocess.run([os.path.join(build, "bin", "amdtool"), "writes", module, "--ticks", str(ticks)],
                             check=True, capture_output=True, text=True).stdout
    out = bytearray()
    last = 0
    for line in listing.splitlines():
        tick, reg, value = line.split()
        if int(tick) != last:
            out += render(samples_per_tick)
            last = int(tick)
        out += write(int(reg, 16), int(value, 16))
    return bytes(out + render(samples_per_tick))


def chip_streams(build):
    # The show's song and the effects song as the player drives the chip: the reset of every
    # register, then notes, slides and volume changes.
    song = os.path.join(build, "data", "KLUVENOR.AMD")
    put("fuzz_opl2", "kluvenor-writes", song_stream(build, song, 250, 100))
    effects = os.path.join(HERE, "corpus", "fuzz_module", "effects.amd")
    put("fuzz_opl2", "effects-writes", song_stream(build, effects, 60, 200))

    note = write(0x20, 0x21) + write(0x23, 0x21) + write(0x40, 0x10) + write(0x43, 0x00)
    note += write(0x60, 0xF4) + write(0x63, 0xF3) + write(0x80, 0x47) + write(0x83, 0x27)
    note += write(0xA0, 0x41) + write(0xB0, 0x32) + render(800) + write(0xB0, 0x12) + render(800)
    put("fuzz_opl2", "one-note", note)
    rhythm = write(0xBD, 0xFF) + write(0xA6, 0x50) + write(0xB6, 0x05) + write(0xA7, 0x60)
    rhythm += write(0xB7, 0x09) + write(0xA8, 0x70) + write(0xB8, 0x0A) + render(1000)
    put("fuzz_opl2", "rhythm", rhythm)
    timers = write(0x02, 0xF0) + write(0x03, 0xF0) + write(0x04, 0x03) + bytes([5, 10, 0]) + render(200)
    timers += bytes([5, 40, 0]) + write(0x04, 0x80) + bytes([5, 0, 0]) + write(0x08, 0x80) + render(300)
    put("fuzz_opl2", "timers-csm", timers)
    waves = write(0x01, 0x20) + write(0xE0, 3) + write(0xE3, 2) + write(0xC0, 0x0F)
    waves += write(0x20, 0xC1) + write(0xBD, 0xC0) + write(0xA0, 0xFF) + write(0xB0, 0x3F) + render(1000)
    waves += bytes([2 | (17 << 3), 0xB0, 0x00]) + render(100)
    put("fuzz_opl2", "waveforms-vibrato", waves)
    # A carrier at level 0 keyed off and on a sample apart (tests/opl2 envelope edge case).
    again = write(0x20, 0x21) + write(0x23, 0x21) + write(0x40, 0x3F) + write(0x43, 0x00)
    again += write(0x60, 0xE0) + write(0x63, 0xE0) + write(0x80, 0x00) + write(0x83, 0x00)
    again += write(0xA0, 0x41) + write(0xB0, 0x32) + render(1000) * 4
    again += write(0xB0, 0x12) + render(1) + write(0xB0, 0x32) + render(1000)
    put("fuzz_opl2", "edge-key-on-at-level-0", again)


# ---- the tools' readers: register logs, VGM files, the scene script -----------------------

def vgm_file(commands, clock=3579545, loop_at=None, version=0x151):
    """A VGM file with its commands at 80h; loop_at is an offset into the commands."""
    head = bytearray(0x80)
    head[0:4] = b"Vgm "
    struct.pack_into("<I", head, 0x04, 0x80 + len(commands) - 4)
    struct.pack_into("<I", head, 0x08, version)
    if loop_at is not None:
        struct.pack_into("<I", head, 0x1C, 0x80 + loop_at - 0x1C)
    struct.pack_into("<I", head, 0x34, 0x80 - 0x34)
    struct.pack_into("<I", head, 0x50, clock)
    return bytes(head) + bytes(commands)


def tool_readers(build):
    for name in ["01_sine.log", "14_rhythm.log", "17_timers_status.log"]:
        with open(os.path.join(SOURCE, "tests", "opl2", "reference", name), "rb") as f:
            put("fuzz_reglog", name, f.read())
    put("fuzz_reglog", "reads-and-comments.log", b"# a note\nw 20 01\nw A0 41 # frequency\nw B0 32\nr\ns 300\nr\n\n"
                                                 b"w B0 12\ns 200\n")
    put("fuzz_reglog", "edge-day-long.log", b"s 4294967295\n")
    put("fuzz_reglog", "edge-malformed.log", b"w 20\nw 20 01 02\nq 5\ns -1\n")
    put("fuzz_reglog", "edge-writes-without-waits.log", b"w 20 01\n" * 200 + b"s 1\n")

    with tempfile.TemporaryDirectory() as tmp:
        for name in ["one-note", "effects"]:
            song = os.path.join(HERE, "corpus", "fuzz_module", name + ".amd")
            out = os.path.join(tmp, name + ".vgm")
            amdtool(build, "vgm", song, "-o", out, "--seconds", "2")
            with open(out, "rb") as f:
                put("fuzz_vgm", name + ".vgm", f.read())
    note = [0x5A, 0xA0, 0x41, 0x5A, 0xB0, 0x32, 0x61, 0x44, 0x01, 0x62, 0x63, 0x70, 0x7F, 0x5A, 0xB0, 0x12]
    put("fuzz_vgm", "loop.vgm", vgm_file(note + [0x66], loop_at=6))
    put("fuzz_vgm", "other-chips.vgm", vgm_file([0x50, 0x9F, 0x52, 0x28, 0x00, 0x67, 0x66, 0x00, 2, 0, 0, 0, 1, 2]
                                                + note + [0x66]))
    put("fuzz_vgm", "edge-no-ym3812.vgm", vgm_file(note + [0x66], clock=0))
    put("fuzz_vgm", "edge-version-150.vgm", vgm_file(note + [0x66], version=0x150))
    put("fuzz_vgm", "edge-truncated.vgm", vgm_file([0x5A, 0x20, 0x01, 0x61, 0x44]))
    put("fuzz_vgm", "edge-no-end.vgm", vgm_file([0x5A, 0x20, 0x01, 0x62]))
    put("fuzz_vgm", "edge-unknown-command.vgm", vgm_file([0x5A, 0x20, 0x01, 0x01, 0x62, 0x66]))
    put("fuzz_vgm", "edge-header-only.vgm", b"Vgm ")

    scene = os.path.join(SOURCE, "assets", "gfx", "scene")
    with open(os.path.join(scene, "scene.txt"), "rb") as f:
        script = f.read()
    with open(os.path.join(scene, "bonfire.txt"), "rb") as f:
        bonfire = f.read()
    put("fuzz_scene", "show-scene.txt", script + b"\n@@\n" + bonfire)
    put("fuzz_scene", "every-command.txt",
        b"size 40 30\nfill x\nrect y 2 2 10 8\ngradient 0 0 39 29 x y/z z:4 on x y\npoly z 1,1 20,3 8,20\n"
        b"ellipse y/x:12 20 15 9 6\nline z 0,0 39,29 0,29\nterrain x 29 0,20 20,12 39,22\n"
        b"band y 0 2 0,10 39,14\nridge z 29 0,25 20,18 39,26\nspeckle x/y 300 7 0 0 39 29 on z\n"
        b"recolour z 0 0 39 29 on y\nstamp any 30 3\nstamp any 5 20 mirror\n"
        b"\n@@\ncolour q 3\npicture\nxxq-\n-yy-\nzqz-\n")
    put("fuzz_scene", "edge-far-coordinates.txt",
        b"size 8 6\nfill x\nrect y -65536 -65536 65536 65536\nline z -65536,3 65536,3\n"
        b"ellipse x 4 3 65536 65536\nstamp s 65536 -65536\n\n@@\npicture\nxy-\n")
    put("fuzz_scene", "edge-out-of-range.txt", b"size 4 4\nfill x\nrect y 0 0 2147483647 1\nspeckle x 2147483647 1 0 0 3 3\n")
    put("fuzz_scene", "edge-unpainted.txt", b"size 4 4\nrect x 0 0 2 3\n")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    for target in ["fuzz_pcx", "fuzz_module", "fuzz_songtext", "fuzz_opl2", "fuzz_pcxfile", "fuzz_reglog",
                   "fuzz_vgm", "fuzz_scene"]:
        shutil.rmtree(os.path.join(HERE, "corpus", target), ignore_errors=True)
    pictures(build)
    modules(build)
    chip_streams(build)
    tool_readers(build)


if __name__ == "__main__":
    main()

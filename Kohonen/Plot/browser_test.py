#!/usr/bin/env python3
"""The iris picture in a real browser: headless Chromium draws the page, and
the colours at the units' centres and the tooltips in its DOM are checked.

  browser_test.py --page svg|html --plot TesselPlot --tessel Tessel
                  --examples examples/iris --chromium chromium --work FOLDER

Maps iris.dat onto iris.wts with Tessel, draws the labels over the U-matrix
with TesselPlot, takes a screenshot and checks, at every unit's centre, that a
unit that won only setosa flowers shows the setosa colour (the palette's
first, as setosa is the first label on the map) and an empty unit the colour
of its U-matrix cell. For the HTML page it also reads the DOM as Chromium
built it and checks that every unit's cell has its tooltip: coordinates,
hits, U-matrix value and the labels the map file gives it.

With --page hex it draws no map itself: --picture names an SVG picture of a
hexagonal map (the drawing's golden U-matrix of a 3 x 4 hexagonal map, which
the C++ tests hold to its bytes), and the test checks that there is one
hexagon per unit (--units) in the first section, that neighbouring centres
lie one pitch apart and every other pair farther, so that no two overlap, and
in the screenshot that each hexagon shows its fill at its centre and near its
sides, and the white background past its top-right corner where a square
cell would be coloured. An HTML page (--picture ending in .html) is checked
in its DOM instead: every hexagon of every section carries its unit's
tooltip. With --weights (a hexagonal map's file, such as a SOM_PAK hexa
codebook) and --plot instead of --picture, TesselPlot draws the map's
U-matrix first and that picture is checked.

With --page clusters, TesselCluster (--cluster) cuts --weights (a map of
examples/iris) into --clusters K clusters and TesselPlot draws the U-matrix
and the clusters kind with the borders. The test reads the cluster file
itself and checks, in the screenshot, that every unit shows its cluster's
colour at its centre (units of one cluster one colour, clusters apart in
colours apart), that a black line runs through the middle of every side
between neighbours of different clusters (one line per such pair in each
section, none elsewhere), and that the legend lists every cluster with its
units, each swatch showing its colour below the cells, no two overlapping.

Python's standard library only. Chromium runs headless without its sandbox
(tests may run as root) and with a fresh HOME and profile in a temporary
folder, so it needs nothing from the machine's user.
"""

import argparse
import html.parser
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

SETOSA = (0xE6, 0x9F, 0x00)
TOLERANCE = 2  # per channel, for a browser that colour-manages its output


def fail(message):
    print("browser_test: " + message, file=sys.stderr)
    sys.exit(1)


def run(command, **options):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180, **options)
    if result.returncode != 0:
        fail("%s ended with status %d:\n%s" % (command[0], result.returncode, result.stderr.decode(errors="replace")))
    return result.stdout


def chromium(browser, home, extra):
    environment = dict(os.environ, HOME=home)
    return run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--no-first-run", "--hide-scrollbars", "--force-device-scale-factor=1",
                "--user-data-dir=" + os.path.join(home, "profile")] + extra, env=environment)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG as rows of (r, g, b)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, = struct.unpack(">I", data[at:at + 4])
        chunk, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length
        if chunk == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace != 0:
                fail("%s: depth %d, colour type %d, interlace %d not read here" % (path, depth, kind, interlace))
        elif chunk == b"IDAT":
            idat += body
    step = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        filter_type, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if filter_type == 1:
                line[i] = (line[i] + a) & 0xFF
            elif filter_type == 2:
                line[i] = (line[i] + b) & 0xFF
            elif filter_type == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif filter_type == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return rows


def map_file_labels(path):
    """Per unit ("r c") its labels as (text, weight), from a map file."""
    units, inside = {}, False
    for line in open(path, encoding="utf-8"):
        if line.startswith("[Data]"):
            inside = True
        elif line.startswith("[~Data]"):
            inside = False
        elif inside and line.strip():
            coordinates, _, rest = line.partition("[")
            labels = []
            for word in rest.split("]")[0].split():
                text, _, weight = word.partition("=")
                labels.append((text, float(weight) if weight else 1.0))
            units[" ".join(coordinates.split())] = labels
    return units


def colour(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (1, 3, 5))


def check_pixels(png, cells, labels):
    pixels = read_png(png)
    checked = {"setosa": 0, "empty": 0}
    for unit, (x, y, size, fill) in cells.items():
        names = {text for text, _ in labels[unit]}
        if names == {"setosa"}:
            expected, kind = SETOSA, "setosa"
        elif not names:
            expected, kind = colour(fill), "empty"
        else:
            continue
        got = pixels[int(y + size / 2)][int(x + size / 2)]
        if any(abs(g - e) > TOLERANCE for g, e in zip(got, expected)):
            fail("%s: unit %s (%s) shows %s at its centre, not %s" % (png, unit, kind, got, expected))
        checked[kind] += 1
    if checked["setosa"] == 0 or checked["empty"] == 0:
        fail("no %s unit to look at" % ("setosa" if checked["setosa"] == 0 else "empty"))


class TooltipReader(html.parser.HTMLParser):
    """Every unit cell of the DOM with the text of its <title>."""

    def __init__(self):
        super().__init__()
        self.tooltips, self.unit, self.inside = {}, None, False

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag in ("rect", "polygon") and "data-unit" in attributes:
            self.unit = attributes["data-unit"]
            self.tooltips.setdefault(self.unit, [])
        elif tag == "title" and self.unit is not None:
            self.inside = True
            self.tooltips[self.unit].append("")

    def handle_endtag(self, tag):
        if tag == "title":
            self.inside = False
        elif tag in ("rect", "polygon"):
            self.unit = None

    def handle_data(self, data):
        if self.inside:
            self.tooltips[self.unit][-1] += data


def check_tooltips(dom, labels):
    reader = TooltipReader()
    reader.feed(dom)
    if set(reader.tooltips) != set(labels):
        fail("the DOM has cells for %d units, the map file %d" % (len(reader.tooltips), len(labels)))
    for unit, tips in reader.tooltips.items():
        if len(tips) != 1:
            fail("unit %s has %d tooltips" % (unit, len(tips)))
        lines = tips[0].split("\n")
        if lines[0] != "unit " + unit or not lines[1].startswith("hits ") or not lines[2].startswith("U-matrix "):
            fail("unit %s: tooltip %r" % (unit, tips[0]))
        float(lines[1].split()[1]), float(lines[2].split()[1])
        shown = [] if lines[3:] == ["no labels"] else [(l.rsplit(" ", 1)[0], float(l.rsplit(" ", 1)[1]))
                                                      for l in lines[3:]]
        if shown != labels[unit]:
            fail("unit %s: the tooltip lists %s, the map file %s" % (unit, shown, labels[unit]))


def hexagon_neighbours(a, b):
    """Whether units (r, c) a and b are neighbours on a flat hexagonal grid,
    odd rows shifted half a cell right."""
    (ra, ca), (rb, cb) = a, b
    if ra == rb:
        return abs(ca - cb) == 1
    if abs(ra - rb) != 1:
        return False
    upper = ra if ra % 2 == 1 else rb  # the odd row's units reach right
    odd, even = (ca, cb) if upper == ra else (cb, ca)
    return even - odd in (0, 1)


def check_hexagons(args, folder):
    text = open(args.picture, encoding="utf-8").read()
    svg = ElementTree.fromstring(text[text.index("<svg"):text.index("</svg>") + 6])
    width, height = int(svg.get("width")), int(svg.get("height"))
    if svg.get("viewBox") != "0 0 %d %d" % (width, height):
        fail("viewBox %r for a picture of %d x %d" % (svg.get("viewBox"), width, height))
    hexagons = {}
    first = next(g for g in svg.iter("{http://www.w3.org/2000/svg}g") if g.get("class") == "section")
    for polygon in first.iter("{http://www.w3.org/2000/svg}polygon"):
        unit = polygon.get("data-unit")
        if unit is None:
            continue
        if unit in hexagons:
            fail("unit %s has two hexagons" % unit)
        corners = [tuple(float(v) for v in point.split(",")) for point in polygon.get("points").split()]
        if len(corners) != 6:
            fail("unit %s: %d corners" % (unit, len(corners)))
        centre = (sum(x for x, _ in corners) / 6, sum(y for _, y in corners) / 6)
        hexagons[tuple(int(v) for v in unit.split())] = (centre, corners, polygon.get("fill"))
    if len(hexagons) != args.units:
        fail("%d hexagons for %d units" % (len(hexagons), args.units))
    units = sorted(hexagons)
    pitch = min(abs(hexagons[a][0][0] - hexagons[b][0][0]) for a in units for b in units
                if a[0] == b[0] and a != b)
    for i, a in enumerate(units):
        for b in units[i + 1:]:
            (xa, ya), (xb, yb) = hexagons[a][0], hexagons[b][0]
            distance = ((xa - xb) ** 2 + (ya - yb) ** 2) ** 0.5
            if hexagon_neighbours(a, b) and abs(distance - pitch) > 0.05:
                fail("neighbours %s and %s lie %.2f px apart, not %.2f" % (a, b, distance, pitch))
            if not hexagon_neighbours(a, b) and distance < 1.7 * pitch:
                fail("units %s and %s lie %.2f px apart, closer than two cells" % (a, b, distance))

    url = "file://" + os.path.abspath(args.picture)
    if args.picture.endswith(".html"):
        # A page: every hexagon of every section has its tooltip in the DOM.
        sections = sum(1 for g in svg.iter("{http://www.w3.org/2000/svg}g") if g.get("class") == "section")
        reader = TooltipReader()
        reader.feed(chromium(args.chromium, folder, ["--dump-dom", url]).decode("utf-8"))
        if len(reader.tooltips) != args.units:
            fail("the DOM has hexagons for %d units, not %d" % (len(reader.tooltips), args.units))
        for unit, tips in reader.tooltips.items():
            if len(tips) != sections or any(not tip.startswith("unit %s\n" % unit) for tip in tips):
                fail("unit %s: tooltips %r in %d sections" % (unit, tips, sections))
        return
    screenshot = os.path.join(folder, "shot.png")
    chromium(args.chromium, folder, ["--screenshot=" + screenshot, "--window-size=%d,%d" % (width, height), url])
    pixels = read_png(screenshot)
    radius = pitch / 3 ** 0.5

    def expect(unit, x, y, wanted, where):
        got = pixels[int(y)][int(x)]
        if any(abs(g - e) > TOLERANCE for g, e in zip(got, wanted)):
            fail("unit %s shows %s %s, not %s" % (unit, got, where, wanted))

    colours = set()
    for unit, ((cx, cy), _, fill) in hexagons.items():
        colours.add(fill)
        expect(unit, cx, cy, colour(fill), "at its centre")
        for dx, dy in ((0.4, 0), (-0.4, 0), (0, 0.4), (0, -0.4)):
            expect(unit, cx + dx * pitch, cy + dy * pitch, colour(fill), "near its sides")
        if unit[0] == 0:
            expect(unit, cx + 0.4 * pitch, cy - 0.85 * radius, (0xFF, 0xFF, 0xFF), "past its corner")
    if len(colours) < args.units // 2:
        fail("the units share colours: %d for %d units" % (len(colours), args.units))


SVG = "{http://www.w3.org/2000/svg}"


def grid_neighbours(a, b, hexagonal):
    """Whether units (r, c) a and b touch on a flat grid (no wrap)."""
    if hexagonal:
        return hexagon_neighbours(a, b)
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) == 1


def read_clusters(path):
    """Per unit (r, c) its cluster, from a cluster file in CSV."""
    lines = open(path, encoding="utf-8").read().split("\n")
    if lines[0] != "unit_row,unit_column,cluster":
        fail("%s: header %r" % (path, lines[0]))
    clusters = {}
    for line in lines[1:]:
        if line:
            r, c, k = (int(v) for v in line.split(","))
            clusters[(r, c)] = k
    return clusters


def section_cells(section):
    """Per unit (r, c) of a section its cell's centre and fill."""
    cells = {}
    for element in section.iter():
        unit = element.get("data-unit")
        if unit is None:
            continue
        if element.tag == SVG + "rect":
            x, y, size = float(element.get("x")), float(element.get("y")), float(element.get("width"))
            centre = (x + size / 2, y + size / 2)
        else:
            corners = [tuple(float(v) for v in point.split(",")) for point in element.get("points").split()]
            centre = (sum(x for x, _ in corners) / 6, sum(y for _, y in corners) / 6)
        cells[tuple(int(v) for v in unit.split())] = (centre, element.get("fill"))
    return cells


def check_clusters(args, folder):
    clusters_file = os.path.join(folder, "clusters.csv")
    picture = os.path.join(folder, "clusters.svg")
    run([args.cluster, "--clusters", str(args.clusters), args.weights, clusters_file])
    run([args.plot, "--kind", "umatrix,clusters", "--clusters", clusters_file, args.weights, picture])
    clusters = read_clusters(clusters_file)
    root = ElementTree.fromstring(open(picture, encoding="utf-8").read())
    width, height = int(root.get("width")), int(root.get("height"))
    hexagonal = any(True for _ in root.iter(SVG + "polygon"))
    screenshot = os.path.join(folder, "shot.png")
    chromium(args.chromium, folder, ["--screenshot=" + screenshot, "--window-size=%d,%d" % (width, height),
                                     "file://" + os.path.abspath(picture)])
    pixels = read_png(screenshot)

    def shows(x, y, wanted, what):
        got = pixels[int(round(y))][int(round(x))]
        if any(abs(g - e) > TOLERANCE for g, e in zip(got, wanted)):
            fail("%s shows %s, not %s" % (what, got, wanted))

    sections = {g.get("data-kind"): g for g in root.iter(SVG + "g") if g.get("class") == "section"}
    if set(sections) != {"umatrix", "clusters"}:
        fail("sections %s" % sorted(sections))
    units = sorted(clusters)
    for kind, section in sections.items():
        cells = section_cells(section)
        if set(cells) != set(units):
            fail("%s: cells for %d units, the cluster file %d" % (kind, len(cells), len(units)))
        expected = {}
        pitch = min(abs(cells[a][0][0] - cells[b][0][0]) for a in units for b in units if a[0] == b[0] and a != b)
        for i, a in enumerate(units):
            for b in units[i + 1:]:
                if clusters[a] != clusters[b] and grid_neighbours(a, b, hexagonal):
                    (xa, ya), (xb, yb) = cells[a][0], cells[b][0]
                    expected[((xa + xb) / 2, (ya + yb) / 2)] = (a, b)
        lines = [line for g in section.iter(SVG + "g") if g.get("class") == "m borders"
                 for line in g.iter(SVG + "line")]
        unmatched = []
        for line in lines:
            x1, y1, x2, y2 = (float(line.get(k)) for k in ("x1", "y1", "x2", "y2"))
            unmatched.append(((x1 + x2) / 2, (y1 + y2) / 2))
        for (mx, my) in expected:
            near = [m for m in unmatched if abs(m[0] - mx) < 0.05 and abs(m[1] - my) < 0.05]
            if len(near) != 1:
                fail("%s: %d border lines through the side between %s and %s" % (kind, len(near), *expected[(mx, my)]))
            unmatched.remove(near[0])
        if unmatched:
            fail("%s: %d border lines between units of one cluster or across the wrap" % (kind, len(unmatched)))
        for (mx, my), (a, b) in expected.items():
            # A 2-pixel line on fractional coordinates: within a pixel of
            # its middle one is near black, darker than any cell's colour.
            got = min((pixels[int(my) + dy][int(mx) + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)), key=max)
            if max(got) > 40:
                fail("the border between units %s and %s in %s shows %s, not black" % (a, b, kind, got))
        if kind != "clusters":
            continue
        fills = {}
        for unit, ((cx, cy), fill) in cells.items():
            fills.setdefault(clusters[unit], set()).add(fill)
            shows(cx, cy, colour(fill), "unit %s at its centre" % (unit,))
        if any(len(f) != 1 for f in fills.values()) or len({min(f) for f in fills.values()}) != len(fills):
            fail("cluster colours %s" % fills)
        legend = next(g for g in section.iter(SVG + "g") if g.get("class") == "legend")
        texts = [t.text for t in legend.iter(SVG + "text")]
        counts = [sum(1 for u in units if clusters[u] == k) for k in range(len(fills))]
        wanted = ["cluster %d: %d unit%s" % (k, n, "" if n == 1 else "s") for k, n in enumerate(counts)]
        if texts != wanted:
            fail("legend %s, not %s" % (texts, wanted))
        bottom = max(cy for (_, cy), _ in cells.values()) + pitch / 2
        boxes = []
        for k, swatch in enumerate(r for r in legend.iter(SVG + "rect") if r.get("class") == "swatch"):
            x, y = float(swatch.get("x")), float(swatch.get("y"))
            w, h = float(swatch.get("width")), float(swatch.get("height"))
            if y < bottom:
                fail("swatch %d at y %.1f overlaps the cells, which reach %.1f" % (k, y, bottom))
            if swatch.get("fill") != min(fills[k]):
                fail("swatch %d is %s, cluster %d's cells %s" % (k, swatch.get("fill"), k, fills[k]))
            if any(x < bx + bw and bx < x + w and y < by + bh and by < y + h for bx, by, bw, bh in boxes):
                fail("swatch %d overlaps another" % k)
            boxes.append((x, y, w, h))
            shows(x + w / 2, y + h / 2, colour(swatch.get("fill")), "swatch %d" % k)
        if len(boxes) != len(fills):
            fail("%d swatches for %d clusters" % (len(boxes), len(fills)))


def main():
    options = argparse.ArgumentParser()
    options.add_argument("--page", required=True, choices=("svg", "html", "hex", "clusters"))
    options.add_argument("--chromium", required=True)
    options.add_argument("--work", required=True)
    for name in ("plot", "tessel", "examples", "picture", "weights", "cluster"):
        options.add_argument("--" + name)
    options.add_argument("--units", type=int)
    options.add_argument("--clusters", type=int, default=3)
    args = options.parse_args()
    needs = ("plot", "tessel", "examples")
    if args.page == "hex":
        needs = ("units", "plot") if args.weights is not None else ("units", "picture")
    if args.page == "clusters":
        needs = ("plot", "cluster", "weights")
    for name in needs:
        if getattr(args, name) is None:
            options.error("--page %s needs --%s" % (args.page, name))
    os.makedirs(args.work, exist_ok=True)
    if args.page == "clusters":
        with tempfile.TemporaryDirectory(dir=args.work) as folder:
            check_clusters(args, folder)
        return
    if args.page == "hex":
        with tempfile.TemporaryDirectory(dir=args.work) as folder:
            if args.weights is not None:
                args.picture = os.path.join(folder, "hexagonal.svg")
                run([args.plot, "--kind", "umatrix", args.weights, args.picture])
            check_hexagons(args, folder)
        return
    with tempfile.TemporaryDirectory(dir=args.work) as folder:
        weights = os.path.join(args.examples, "iris.wts")
        data = os.path.join(args.examples, "iris.dat")
        map_file = os.path.join(folder, "iris.map")
        page = os.path.join(folder, "iris." + args.page)
        run([args.tessel, weights, data, map_file])
        run([args.plot, "--kind", "umatrix,labels", "--map", map_file, "--data", data, weights, page])
        labels = map_file_labels(map_file)

        text = open(page, encoding="utf-8").read()
        svg_text = text[text.index("<svg"):text.index("</svg>") + 6]
        root = ElementTree.fromstring(svg_text)  # a strict XML parser: well-formed or it throws
        width, height = int(root.get("width")), int(root.get("height"))
        cells = {}
        for rect in root.iter("{http://www.w3.org/2000/svg}rect"):
            if rect.get("data-unit") is not None:
                cells[rect.get("data-unit")] = (float(rect.get("x")), float(rect.get("y")),
                                                float(rect.get("width")), rect.get("fill"))
        if set(cells) != set(labels):
            fail("the picture has cells for %d units, the map file %d" % (len(cells), len(labels)))

        screenshot = os.path.join(folder, "shot.png")
        url = "file://" + os.path.abspath(page)
        chromium(args.chromium, folder,
                 ["--screenshot=" + screenshot, "--window-size=%d,%d" % (width, height), url])
        check_pixels(screenshot, cells, labels)
        if args.page == "html":
            dom = chromium(args.chromium, folder, ["--dump-dom", url]).decode("utf-8")
            check_tooltips(dom, labels)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes ToveCore/Icons/IconArtwork.cpp and .h: the path operations of the icon
kit's plain drawings, made from a few shapes in one style (outline weight 2,
thin 1, corner radius 1.5, a 2-unit margin on the 24-unit canvas). Canvas
units, y up; solid figures run counter-clockwise and holes clockwise, so the
nonzero rule leaves holes open. Coordinates are rounded to two places.

Run it from the repository's root after changing a shape:
    python3 scripts/icon-artwork.py
"""
import math
import sys

K = 0.5522847498307936


def r2(v):
    v = round(v + 0.0, 2)
    if v == 0:
        v = 0.0
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


# A figure: list of ('M', x, y) | ('L', x, y) | ('C', x1, y1, x2, y2, x, y) | ('Z',)

def area(fig):
    pts = []
    for op in fig:
        if op[0] in 'ML':
            pts.append((op[1], op[2]))
        elif op[0] == 'C':
            pts += [(op[1], op[2]), (op[3], op[4]), (op[5], op[6])]
    a = 0
    for i in range(len(pts)):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % len(pts)]
        a += x0 * y1 - x1 * y0
    return a / 2


def reverse(fig):
    # Points of the figure in order, then walk back.
    segs = []
    cur = None
    start = None
    for op in fig:
        if op[0] == 'M':
            cur = (op[1], op[2]); start = cur
        elif op[0] == 'L':
            segs.append(('L', cur, (op[1], op[2]))); cur = (op[1], op[2])
        elif op[0] == 'C':
            segs.append(('C', cur, (op[1], op[2]), (op[3], op[4]), (op[5], op[6]))); cur = (op[5], op[6])
    if cur != start:
        segs.append(('L', cur, start))
    out = [('M',) + start]
    for s in reversed(segs):
        if s[0] == 'L':
            out.append(('L',) + s[1])
        else:
            out.append(('C',) + s[3] + s[2] + s[1])
    out.append(('Z',))
    # Drop a final line back onto the start point (close does it).
    if len(out) > 2 and out[-2][0] == 'L' and out[-2][1:] == start:
        out.pop(-2)
    return out


def oriented(fig, hole=False):
    a = area(fig)
    if (a < 0) != hole:
        return reverse(fig)
    return fig


def arc_segs(cx, cy, rx, ry, a0, a1):
    """Cubic segments along the ellipse from angle a0 to a1 (degrees)."""
    n = max(1, int(math.ceil(abs(a1 - a0) / 90 - 1e-9)))
    d = (a1 - a0) / n
    out = []
    for i in range(n):
        t0 = math.radians(a0 + d * i)
        t1 = math.radians(a0 + d * (i + 1))
        k = 4 / 3 * math.tan((t1 - t0) / 4)
        p0 = (cx + rx * math.cos(t0), cy + ry * math.sin(t0))
        p3 = (cx + rx * math.cos(t1), cy + ry * math.sin(t1))
        c1 = (p0[0] - k * rx * math.sin(t0), p0[1] + k * ry * math.cos(t0))
        c2 = (p3[0] + k * rx * math.sin(t1), p3[1] - k * ry * math.cos(t1))
        out.append(('C',) + c1 + c2 + p3)
    return out


def pt(cx, cy, rx, ry, a):
    return (cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))


def ellipse(cx, cy, rx, ry, hole=False):
    fig = [('M',) + pt(cx, cy, rx, ry, 0)] + arc_segs(cx, cy, rx, ry, 0, 360) + [('Z',)]
    return [oriented(fig, hole)]


def circle(cx, cy, r, hole=False):
    return ellipse(cx, cy, r, r, hole)


def ring(cx, cy, r, t):
    return circle(cx, cy, r) + circle(cx, cy, r - t, True)


def ellipse_ring(cx, cy, rx, ry, t):
    return ellipse(cx, cy, rx, ry) + ellipse(cx, cy, rx - t, ry - t, True)


def rrect(x, y, w, h, r, hole=False):
    r = min(r, w / 2, h / 2)
    if r <= 0.001:
        return poly([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], hole)
    x1, y1 = x + w, y + h
    fig = [('M', x + r, y), ('L', x1 - r, y)] + arc_segs(x1 - r, y + r, r, r, -90, 0)
    fig += [('L', x1, y1 - r)] + arc_segs(x1 - r, y1 - r, r, r, 0, 90)
    fig += [('L', x + r, y1)] + arc_segs(x + r, y1 - r, r, r, 90, 180)
    fig += [('L', x, y + r)] + arc_segs(x + r, y + r, r, r, 180, 270) + [('Z',)]
    return [oriented(fig, hole)]


def rect(x, y, w, h, hole=False):
    return poly([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], hole)


def rrect_outline(x, y, w, h, r, t):
    return rrect(x, y, w, h, r) + rrect(x + t, y + t, w - 2 * t, h - 2 * t, max(r - t, 0), True)


def poly(pts, hole=False):
    fig = [('M',) + tuple(pts[0])] + [('L',) + tuple(p) for p in pts[1:]] + [('Z',)]
    return [oriented(fig, hole)]


def poly_area(pts):
    return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1] for i in range(len(pts))) / 2


def inset(pts, t):
    """The polygon moved inwards by t (mitred corners)."""
    if poly_area(pts) < 0:
        pts = list(reversed(pts))
    n = len(pts)
    lines = []
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy)
        nx, ny = -dy / ln, dx / ln  # left normal: inwards for a counter-clockwise polygon
        lines.append(((x0 + nx * t, y0 + ny * t), (dx, dy)))
    out = []
    for i in range(n):
        (p, d) = lines[i - 1]
        (q, e) = lines[i]
        den = d[0] * e[1] - d[1] * e[0]
        if abs(den) < 1e-9:
            out.append(q)
            continue
        s = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / den
        out.append((p[0] + d[0] * s, p[1] + d[1] * s))
    return out


def poly_outline(pts, t):
    return poly(pts) + poly(inset(pts, t), True)


def capsule(x0, y0, x1, y1, w):
    r = w / 2
    a = math.degrees(math.atan2(y1 - y0, x1 - x0))
    fig = [('M',) + pt(x0, y0, r, r, a - 90), ('L',) + pt(x1, y1, r, r, a - 90)]
    fig += arc_segs(x1, y1, r, r, a - 90, a + 90)
    fig += [('L',) + pt(x0, y0, r, r, a + 90)]
    fig += arc_segs(x0, y0, r, r, a + 90, a + 270) + [('Z',)]
    return [oriented(fig)]


def bar(x0, y0, x1, y1, w):
    a = math.atan2(y1 - y0, x1 - x0)
    nx, ny = -math.sin(a) * w / 2, math.cos(a) * w / 2
    return poly([(x0 - nx, y0 - ny), (x1 - nx, y1 - ny), (x1 + nx, y1 + ny), (x0 + nx, y0 + ny)])


def polyline(pts, w):
    out = []
    for i in range(len(pts) - 1):
        out += capsule(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], w)
    return out


def band(cx, cy, ro, ri, a0, a1, hole=False):
    """An annular sector from angle a0 to a1."""
    fig = [('M',) + pt(cx, cy, ro, ro, a0)] + arc_segs(cx, cy, ro, ro, a0, a1)
    fig += [('L',) + pt(cx, cy, ri, ri, a1)] + arc_segs(cx, cy, ri, ri, a1, a0) + [('Z',)]
    return [oriented(fig, hole)]


def arrow_band(cx, cy, ro, ri, a0, a1, head=14):
    """A band with an arrow head at its a1 end, pointing on round."""
    m = (ro + ri) / 2
    w = ro - ri
    sign = 1 if a1 > a0 else -1
    tip = pt(cx, cy, m, m, a1 + sign * head)
    return band(cx, cy, ro, ri, a0, a1) + poly([pt(cx, cy, m + w * 1.2, m + w * 1.2, a1), tip, pt(cx, cy, m - w * 1.2, m - w * 1.2, a1)])


def transform(figs, fn):
    out = []
    for fig in figs:
        nf = []
        for op in fig:
            if op[0] == 'Z':
                nf.append(op)
                continue
            coords = []
            for i in range(1, len(op), 2):
                coords += list(fn(op[i], op[i + 1]))
            nf.append((op[0],) + tuple(coords))
        out.append(oriented(nf, area(fig) < 0))
    return out


def rotated(figs, deg, cx=12, cy=12):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return transform(figs, lambda x, y: (cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c))


def placed(figs, deg, tx, ty):
    """Local figures (about the origin) turned by deg and moved to (tx, ty)."""
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return transform(figs, lambda x, y: (tx + x * c - y * s, ty + x * s + y * c))


def curve_fig(ops, hole=False):
    return [oriented(list(ops) + [('Z',)], hole)]


def circle_hit(c0, c1):
    """The upper intersection point's angles on two circles (x, y, r)."""
    (x0, y0, r0), (x1, y1, r1) = c0, c1
    d = math.hypot(x1 - x0, y1 - y0)
    a = (r0 * r0 - r1 * r1 + d * d) / (2 * d)
    h = math.sqrt(max(r0 * r0 - a * a, 0))
    mx, my = x0 + a * (x1 - x0) / d, y0 + a * (y1 - y0) / d
    px, py = mx - h * (y1 - y0) / d, my + h * (x1 - x0) / d
    if py < my - h * 0.5 and (my + h * (x1 - x0) / d) > py:
        pass
    cands = [(mx - h * (y1 - y0) / d, my + h * (x1 - x0) / d), (mx + h * (y1 - y0) / d, my - h * (x1 - x0) / d)]
    px, py = max(cands, key=lambda p: p[1])
    return math.degrees(math.atan2(py - y0, px - x0)), math.degrees(math.atan2(py - y1, px - x1))


def cloud(circles, t=0):
    """A cloud: a flat bottom from the first circle's lowest point to the
    last's, the circles' upper arcs between; t shrinks every radius."""
    cs = [(x, y, r - t) for (x, y, r) in circles]
    fig = [('M', cs[0][0], cs[0][1] - cs[0][2]), ('L', cs[-1][0], cs[-1][1] - cs[-1][2])]
    start = -90
    for i in range(len(cs) - 1, 0, -1):
        # Walking right to left over the top: from circle i to circle i-1.
        end_i, start_prev = circle_hit(cs[i], cs[i - 1])
        while end_i < start:
            end_i += 360
        x, y, r = cs[i]
        fig += arc_segs(x, y, r, r, start, end_i)
        start = start_prev
    x, y, r = cs[0]
    end = 270
    while end < start:
        end += 360
    fig += arc_segs(x, y, r, r, start, end)
    fig.append(('Z',))
    return [oriented(fig, t > 0)]


def star(cx, cy, ro, ri, n=5, a=90):
    return [(cx + (ro if i % 2 == 0 else ri) * math.cos(math.radians(a + i * 180 / n)),
             cy + (ro if i % 2 == 0 else ri) * math.sin(math.radians(a + i * 180 / n))) for i in range(2 * n)]


def gear(cx, cy, ro, ri, n=8):
    pts = []
    step = 360 / n
    for i in range(n):
        a = i * step
        for (da, r) in ((-step * 0.19, ro), (step * 0.19, ro), (step * 0.31, ri), (step * 0.69, ri)):
            pts.append(pt(cx, cy, r, r, a + da))
    return pts


def lens(cx, cy, hw, hh):
    return [('M', cx - hw, cy),
            ('C', cx - hw * 0.7, cy + hh * 0.9, cx - hw * 0.35, cy + hh, cx, cy + hh),
            ('C', cx + hw * 0.35, cy + hh, cx + hw * 0.7, cy + hh * 0.9, cx + hw, cy),
            ('C', cx + hw * 0.7, cy - hh * 0.9, cx + hw * 0.35, cy - hh, cx, cy - hh),
            ('C', cx - hw * 0.35, cy - hh, cx - hw * 0.7, cy - hh * 0.9, cx - hw, cy)]


def chevron(deg):
    return rotated(polyline([(9, 4), (16, 12), (9, 20)], 2.5), deg)


def face():
    return ring(12, 12, 10, 2)


def eyes():
    return circle(8.5, 14.5, 1.5) + circle(15.5, 14.5, 1.5)


def smile():
    return band(12, 12, 6, 4.5, 200, 340)


BATTERY = rrect_outline(0, 6, 21, 12, 1.5, 2) + rect(21, 10, 2, 4)


def battery(*bars):
    out = list(BATTERY)
    for (x0, x1) in bars:
        out += rect(x0, 9, x1 - x0, 6)
    return out


def trash_slots(xs, y0, y1, w):
    out = []
    for x in xs:
        out += capsule(x, y0, x, y1, w)
    return out


def pencil(length, width, deg, tx, ty):
    hw = width / 2
    body = poly([(0, 0), (3, -hw), (length, -hw), (length, hw), (3, hw)])
    return placed(body, deg, tx, ty)


def seven(d, x, y, w=2.4, h=4, t=0.9):
    """A numeral of bars: d in '123'."""
    segs = {'1': [((x + w * 0.6, y), (x + w * 0.6, y + h)), ((x + w * 0.6, y + h), (x, y + h * 0.7))],
            '2': [((x, y + h), (x + w, y + h)), ((x + w, y + h), (x + w, y + h / 2)), ((x + w, y + h / 2), (x, y + h / 2)),
                  ((x, y + h / 2), (x, y)), ((x, y), (x + w, y))],
            '3': [((x, y + h), (x + w, y + h)), ((x + w, y + h), (x + w, y)), ((x, y + h / 2), (x + w, y + h / 2)),
                  ((x, y), (x + w, y))]}[d]
    out = []
    for (a, b) in segs:
        out += capsule(a[0], a[1], b[0], b[1], t)
    return out


def shuttle():
    cone = [(10, 6), (14, 6), (20.5, 20), (3.5, 20)]
    outer = [('M', 10, 6)] + arc_segs(12, 6, 2, 2, 180, 360)
    outer += [('L', 20.5, 20), ('L', 3.5, 20), ('Z',)]
    holes = []
    for k in range(4):
        def xs(y, f):
            left = 10 - 6.5 * (y - 6) / 14
            right = 14 + 6.5 * (y - 6) / 14
            return left + (right - left) * f
        f0, f1 = k / 4 + 0.05, (k + 1) / 4 - 0.05
        ya, yb = 9, 18.5
        holes += poly([(xs(ya, f0), ya), (xs(ya, f1), ya), (xs(yb, f1), yb), (xs(yb, f0), yb)], True)
    return [oriented(outer)] + holes


def bicycle():
    l, r, rad = (6, 6.5), (18, 6.5), 4
    fig = [('M',) + pt(l[0], l[1], rad, rad, 100)] + arc_segs(l[0], l[1], rad, rad, 100, 330)
    fig += [('L', 12, 4.9), ('L',) + pt(r[0], r[1], rad, rad, 210)] + arc_segs(r[0], r[1], rad, rad, 210, 440)
    fig += [('L', 18.5, 17), ('L', 14.5, 17), ('L', 14.2, 15.2), ('L', 10.6, 15.2), ('L', 11, 16.5),
            ('L', 6.5, 16.5), ('L', 6.5, 15), ('L', 8.4, 15), ('Z',)]
    holes = circle(l[0], l[1], 2.5, True) + circle(r[0], r[1], 2.5, True)
    holes += poly([(9.3, 8.6), (11.2, 7.2), (10.6, 13.2)], True)
    holes += poly([(12.7, 7.4), (15.1, 9.1), (13.7, 13.6), (12.2, 13.6)], True)
    holes += poly([(10.3, 5.6), (11.4, 5.9), (10.3, 6.4)], True)
    return [oriented(fig)] + holes


def cat():
    outline = [(6, 2), (18, 2), (18, 8), (17, 11), (17.5, 16), (18, 21.5), (14.5, 18.5), (9.5, 18.5), (6, 21.5),
               (6.5, 16), (7, 11), (6, 8)]
    out = poly(outline) + poly(inset(outline, 1.5), True)
    for x in (10.2, 13.8):
        out += circle(x, 14.5, 1.3) + circle(x, 14.5, 0.5, True)
    return out


def user_silhouette():
    pts = [(3, 2)]
    # Left shoulder up to the neck.
    for i in range(1, 7):
        t = i / 7
        pts.append((3 + (9.3 - 3) * (1 - (1 - t) ** 2), 2 + (10.6 - 2) * t ** 1.2))
    for i in range(0, 25):
        a = 245 - i * (310 / 24)
        pts.append(pt(12, 15.5, 5.5, 5.5, a))
    for i in range(1, 7):
        t = 1 - i / 7
        pts.append((21 - (21 - 14.7) * (1 - (1 - t) ** 2), 2 + (10.6 - 2) * t ** 1.2))
    pts.append((21, 2))
    return pts


def user_thin():
    s = user_silhouette()
    return poly(s) + poly(inset(s, 1), True)


def paperclip():
    w = 1.5
    local = capsule(3.5, -8, 3.5, 6, w) + band(0, 6, 3.5 + w / 2, 3.5 - w / 2, 0, 180)
    local += capsule(-3.5, 6, -3.5, -6, w) + band(-1, -6, 2.5 + w / 2, 2.5 - w / 2, 180, 360)
    local += capsule(1.5, -6, 1.5, 4, w) + band(0, 4, 1.5 + w / 2, 1.5 - w / 2, 0, 180)
    local += capsule(-1.5, 4, -1.5, -3, w)
    return placed(local, -45, 12, 12)


def flower():
    out = circle(12, 16, 5.5) + circle(12, 16, 4, True) + circle(12, 16, 2)
    out += rect(11.25, 2, 1.5, 8.4)
    out += curve_fig([('M', 11.25, 5), ('C', 9.5, 8.5, 6.5, 9, 4.5, 8.5), ('C', 5.5, 5.5, 8.5, 4.5, 11.25, 5)])
    out += curve_fig([('M', 12.75, 6.5), ('C', 14.5, 10, 17.5, 10.5, 19.5, 10), ('C', 18.5, 7, 15.5, 6, 12.75, 6.5)])
    return out


def house():
    outer = [(4, 2), (10, 2), (10, 8), (14, 8), (14, 2), (20, 2), (20, 10.5), (22, 10.5), (12, 21), (2, 10.5), (4, 10.5)]
    inner = [(6, 4), (8, 4), (8, 10), (16, 10), (16, 4), (18, 4), (18, 12.2), (12, 18.2), (6, 12.2)]
    return poly(outer) + poly(inner, True) + rect(15, 15, 3, 5)


def email():
    # The ring's ellipse reaches x 0 to 24 and y 0.35 to 23.65.
    out = [oriented([('M',) + pt(12, 12, 12, 11.65, -40)] + arc_segs(12, 12, 12, 11.65, -40, 300)
                    + [('L',) + pt(12, 12, 10, 9.65, 300)] + arc_segs(12, 12, 10, 9.65, 300, -40) + [('Z',)])]
    out += ring(12, 12, 4.5, 2) + rect(15.5, 8, 2, 8.5)
    out += capsule(16.5, 8.2, 20.2, 5.4, 2)
    return out


def speech_bubble():
    out = ellipse(12, 13, 10, 8) + ellipse(12, 13, 8, 6, True)
    out += poly([(2.5, 2), (8.4, 6.1), (5, 8.4)])
    out += rect(7, 15, 10, 1.5) + rect(7, 12.25, 10, 1.5) + rect(7, 9.5, 7, 1.5)
    return out


def comments_thin():
    back = [(2, 6), (4, 9), (6, 9), (6, 10), (3, 10), (3, 20), (16, 20), (16, 17), (17, 17), (17, 21), (2, 21)]
    front = [(7, 6), (16, 6), (20, 2.5), (19, 6), (22, 6), (22, 16), (7, 16)]
    out = poly(back) + poly(front) + rect(8, 7, 13, 8, True)
    for x in (11, 14.5, 18):
        out += circle(x, 11, 0.9)
    return out


def picture_thin():
    out = rect(1, 3, 22, 18) + rect(2, 4, 20, 16, True)
    out += circle(5.5, 16.5, 2.5) + circle(5.5, 16.5, 1.5)
    m = [(3.5, 5.5), (9, 12), (12, 9), (16, 14), (20.5, 8), (20.5, 5.5)]
    out += poly(m, True) + poly(inset(m, 1))
    return out


def download_cloud():
    cs = [(7.5, 10.5, 4.5), (13, 13.5, 5.5), (17.5, 10.5, 4.5)]
    inner = cloud(cs, 1.5)
    outer = cloud(cs)
    arrow = rect(11, 11, 2, 4.5) + poly([(8.8, 11.2), (15.2, 11.2), (12, 8.4)])
    return inner + outer, arrow


def eye_outline():
    return lens(12, 12, 10.5, 7)


def ops_of(figs):
    out = []
    for fig in figs:
        for op in fig:
            out.append(op)
    return out


D = {}
D["ImConnection2"] = poly_outline([(13.5, 22), (5, 10.5), (11, 10.5), (9.5, 2), (19, 13.5), (13, 13.5)], 1.2)
D['ImControlPanel15'] = (rrect_outline(2, 2, 20, 20, 1.5, 2) + rect(6, 11, 2, 3) + rect(9.5, 11, 2, 5) + rect(13, 11, 2, 7)
                          + capsule(6.5, 7, 17.5, 7, 1.5) + circle(14, 7, 2))
D['ImCPU4'] = rrect_outline(5, 5, 14, 14, 1.5, 2) + rect(9, 9, 6, 6)
for x in (8, 10, 12, 14, 16):
    D['ImCPU4'] += rect(x - 0.5, 2, 1, 3) + rect(x - 0.5, 19, 1, 3) + rect(2, x - 0.5, 3, 1) + rect(19, x - 0.5, 3, 1)
D['ImHome7'] = house()
D['ImInfo4'] = ring(12, 12, 10, 2) + circle(12, 16.5, 1.5) + rect(11, 6, 2, 7)
D['ImLightBulb18'] = ring(12, 13.5, 5, 2) + rect(10, 7, 4, 2.5) + rect(10.5, 4, 3, 2)
for a in (90, 30, 150, 0, 180):
    p0, p1 = pt(12, 13.5, 6.8, 6.8, a), pt(12, 13.5, 8.8, 8.8, a)
    D['ImLightBulb18'] += capsule(p0[0], p0[1], p1[0], p1[1], 1.5)
SHACKLE = band(12, 14, 6, 4, 0, 180) + rect(6, 13, 2, 1) + rect(16, 13, 2, 1)
D['ImLock4'] = rrect_outline(4, 2, 16, 12, 1.5, 2) + SHACKLE + circle(12, 9, 1.5) + rect(11.25, 5.5, 1.5, 3)
D['ImPolice2'] = (poly([(4.5, 17), (19.5, 17), (18, 21.5), (6, 21.5)]) + circle(12, 19.25, 1, True)
                   + poly([(5, 15), (19, 15), (20, 16.5), (4, 16.5)])
                   + circle(12, 8.5, 6) + rrect(7, 8.5, 4, 2.5, 1, True) + rrect(13, 8.5, 4, 2.5, 1, True))
D['ImPowerOnOff7'] = band(12, 12, 10, 8, 120, 420) + rrect(9, 6, 6, 6, 1.5) + capsule(12, 12.5, 12, 21, 3)
D['ImRecycling12'] = []
for a in (10, 130, 250):
    D['ImRecycling12'] += arrow_band(12, 12, 9.5, 7.5, a, a + 80)
    D['ImRecycling12'] += band(12, 12, 9.2, 7.8, a - 22, a - 14)
def recycle(inner):
    out = []
    for a in (10, 130, 250):
        out += arrow_band(12, 12, 10, 8.5, a, a + 85, 12)
    return out + inner
D['ImRecycling13'] = recycle(curve_fig([('M', 8, 8), ('C', 8, 13.5, 10.5, 16, 16, 16), ('C', 16, 10.5, 13.5, 8, 8, 8)]))
D['ImRecycling14'] = recycle(curve_fig([('M', 12, 17), ('C', 12, 17, 8, 12.5, 8, 10), ('C', 8, 7.8, 9.8, 6, 12, 6),
                                        ('C', 14.2, 6, 16, 7.8, 16, 10), ('C', 16, 12.5, 12, 17, 12, 17)]))
D['ImRecycling15'] = recycle(ring(12, 12, 5, 1.25) + ellipse_ring(12, 12, 2.2, 5, 1.1) + rect(7.5, 11.45, 9, 1.1))
D['ImWeather8'] = (ring(9, 15, 3.5, 1.75) + rrect(6, 4, 16, 6, 3) + circle(11, 9.5, 4) + circle(16.5, 10.5, 4.5))
for a in (90, 135, 180, 45, 225):
    p0, p1 = pt(9, 15, 5, 5, a), pt(9, 15, 6.8, 6.8, a)
    D['ImWeather8'] += capsule(p0[0], p0[1], p1[0], p1[1], 1.5)
D['ImWeather48'] = rrect_outline(15, 8, 4, 13.5, 2, 1.5) + circle(17, 6, 3.2)
for a in (0, 60, 120):
    p0, p1 = pt(8, 13, 5, 5, a), pt(8, 13, 5, 5, a + 180)
    D['ImWeather48'] += capsule(p0[0], p0[1], p1[0], p1[1], 1.5)
D['ImXMark7'] = ring(12, 12, 10, 2) + capsule(8.5, 8.5, 15.5, 15.5, 2) + capsule(8.5, 15.5, 15.5, 8.5, 2)
D['ImFlashlight12'] = ring(12, 12, 6, 2) + circle(12, 12, 2.5)
for i in range(8):
    D['ImFlashlight12'] += circle(*pt(12, 12, 9, 9, i * 45), 1.25)
D['ImPowerOnOff5'] = (arrow_band(12, 12, 10, 8, 440, 130, 16) + ellipse_ring(14.8, 12, 2, 3.5, 1.2)
                      + rect(7.2, 14.9, 3, 1.2) + rect(7.2, 11.4, 3, 1.2) + rect(7.2, 7.9, 3, 1.2) + rect(9.4, 7.9, 1.2, 8.2))
D['ImHelp1'] = (band(12, 15.5, 5.5, 2.5, -55, 180) + poly([(10.5, 8.5), (13.5, 8.5), (15.15, 10.99), (13.43, 13.45)])
                + circle(12, 4.5, 2))
D['ImCrosshair3'] = ring(12, 12, 10, 1.5) + ring(12, 12, 5, 1.5)
for a in (0, 90, 180, 270):
    D['ImCrosshair3'] += rotated(rect(16.5, 11.25, 2.5, 1.5), a)
D['ImDisc4'] = (ring(12, 12, 10, 2) + ring(12, 12, 3, 1.5) + band(12, 12, 5.5, 4.6, 100, 160) + band(12, 12, 7.4, 6.5, 100, 160)
                + band(12, 12, 5.5, 4.6, 280, 340) + band(12, 12, 7.4, 6.5, 280, 340))
D['ImDisc2'] = ring(12, 12, 10, 2) + ring(12, 12, 3, 1.5) + band(12, 12, 7, 4.5, 100, 135) + band(12, 12, 7, 4.5, 280, 315)
HEX = [(12, 22), (20.66, 17), (20.66, 7), (12, 2), (3.34, 7), (3.34, 17)]
D['ImCube6'] = (poly_outline(HEX, 1.5) + capsule(3.34, 17, 12, 12, 1.5) + capsule(20.66, 17, 12, 12, 1.5)
                + capsule(12, 12, 12, 2, 1.5) + circle(12, 17, 1) + circle(7.67, 9.5, 1) + circle(16.33, 9.5, 1))
D['ImArrow63'] = chevron(0)
D['ImArrow64'] = chevron(180)
D['ImArrow65'] = chevron(270)
D['ImArrow66'] = chevron(90)
D['ImBrick3'] = rrect_outline(2, 5, 20, 11, 1.5, 2) + rect(5, 15, 4, 3.5) + rect(15, 15, 4, 3.5)
BRICK = [(12, 17), (21, 12.5), (21, 8), (12, 3.5), (3, 8), (3, 12.5)]
D['ImBrick9'] = (poly_outline(BRICK, 1.5) + capsule(3, 12.5, 12, 8, 1.5) + capsule(21, 12.5, 12, 8, 1.5) + capsule(12, 8, 12, 3.5, 1.5)
                 + ellipse(12, 15.2, 1.5, 0.9) + ellipse(16.2, 13, 1.5, 0.9) + ellipse(7.8, 13, 1.5, 0.9) + ellipse(12, 10.8, 1.5, 0.9))
D['ImCrosshair6'] = (ring(12, 12, 7, 2) + rect(11, 2, 2, 6) + rect(11, 16, 2, 6) + rect(2, 11, 6, 2) + rect(16, 11, 6, 2)
                     + circle(12, 12, 1.5))
D['ImGear5'] = poly(gear(12, 12, 10, 7.5)) + circle(12, 12, 3.5, True)
def link(cx, cy, deg, length=11, width=6.5, t=2):
    r = width / 2
    outer = [('M', -length / 2 + r, -r), ('L', length / 2 - r, -r)] + arc_segs(length / 2 - r, 0, r, r, -90, 90)
    outer += [('L', -length / 2 + r, r)] + arc_segs(-length / 2 + r, 0, r, r, 90, 270) + [('Z',)]
    ri = r - t
    inner = [('M', -length / 2 + r, -ri), ('L', length / 2 - r, -ri)] + arc_segs(length / 2 - r, 0, ri, ri, -90, 90)
    inner += [('L', -length / 2 + r, ri)] + arc_segs(-length / 2 + r, 0, ri, ri, 90, 270) + [('Z',)]
    return placed([oriented(outer), oriented(inner, True)], deg, cx, cy)
D['ImLink1'] = link(8.6, 8.6, 45) + link(15.4, 15.4, 45)
def half_link(d):
    return band(0, d, 3.25, 1.25, 0, 180) + rect(-3.25, 0, 2, d) + rect(1.25, 0, 2, d)
D['ImLink7'] = placed(half_link(4) , -45, 15.2, 15.2) + placed(half_link(4), 135, 8.8, 8.8)
def wireless(hollow):
    out = poly([(12, 4)] + [pt(12, 4, 4.5, 4.5, a) for a in (45, 67.5, 90, 112.5, 135)])
    for (ro, ri), h in zip(((9, 6.5), (13.5, 11)), hollow):
        if h:
            out += band(12, 4, ro, ri, 45, 135) + band(12, 4, ro - 0.8, ri + 0.8, 50, 130, True)
        else:
            out += band(12, 4, ro, ri, 45, 135)
    return out
D['ImWireless1'] = wireless((False, False))
D['ImWireless2'] = wireless((False, True))
D['ImWireless3'] = wireless((True, True))
D['ImBattery11'] = battery() + poly([(11.5, 16.2), (7, 11.5), (10.3, 11.5), (9.2, 7.8), (14, 12.5), (10.8, 12.5)])
D['ImBattery14'] = (rrect(0, 6, 21, 12, 1.5) + rect(21, 10, 2, 4) + rect(7, 10.5, 4, 3, True) + rect(11, 10.7, 3, 0.8, True)
                    + rect(11, 12.5, 3, 0.8, True) + rect(3, 11.5, 4, 1, True))
D['ImBattery3'] = battery()
D['ImBattery5'] = battery((3, 6), (7, 10))
D['ImBattery6'] = battery((3, 6), (7, 10), (11, 14))
D['ImBattery7'] = battery((3, 6), (7, 10), (11, 14), (15, 18))
D['ImTrashCan2'] = (poly_outline([(5, 2), (19, 2), (20, 17), (4, 17)], 2) + rrect(3, 18, 18, 2, 1)
                    + band(12, 20, 3, 1.5, 0, 180) + trash_slots((9, 12, 15), 5.5, 13.5, 1.5))
D['ImTrashCan16'] = poly_outline([(6, 2), (18, 2), (20, 16.5), (4, 16.5)], 2) + rrect(3, 17.5, 18, 2, 1) + rect(10, 19.5, 4, 2)
D['ImArrow37'] = [[('M', 21, 12), ('L', 3, 0), ('L', 3, 24), ('L', 21, 12), ('Z',)]]
D['ImSmiley11'] = face() + circle(8.5, 14.5, 1.5) + capsule(14, 14.5, 17, 14.5, 1.5) + smile()
D['ImSmiley10'] = face() + eyes() + smile() + ellipse(14, 7.3, 2, 2.2)
D['ImSmiley16'] = face() + ring(8.5, 14.5, 2.2, 1) + circle(15.5, 14.5, 1.25) + rect(8, 7.5, 8, 1.5)
D['ImSmiley19'] = face() + ring(8.2, 13.5, 2.75, 1.2) + ring(15.8, 13.5, 2.75, 1.2) + rect(10.8, 13.5, 2.4, 1) + smile()
D['ImSmiley4'] = face() + eyes() + band(12, 3.5, 6, 4.5, 45, 135)
D['ImSmiley2'] = face() + eyes() + smile()
D['ImHashtag1'] = (capsule(9, 3, 11, 21, 2) + capsule(13.5, 3, 15.5, 21, 2) + capsule(4.5, 8.5, 19.5, 8.5, 2)
                   + capsule(4.5, 15.5, 19.5, 15.5, 2))
D['ImLock1'] = rrect(4, 2, 16, 12, 1.5) + SHACKLE
D['ImSpeechBubbleCommentsThin'] = comments_thin()
D['ImFavorite5'] = curve_fig([('M', 12, 3.5), ('C', 12, 3.5, 2.5, 9.5, 2.5, 15), ('C', 2.5, 18.5, 5, 21, 7.8, 21),
                              ('C', 9.8, 21, 11.4, 19.6, 12, 18), ('C', 12.6, 19.6, 14.2, 21, 16.2, 21),
                              ('C', 19, 21, 21.5, 18.5, 21.5, 15), ('C', 21.5, 9.5, 12, 3.5, 12, 3.5)])
D['ImSpeechBubble6'] = speech_bubble()
D['ImStar3'] = poly(star(12, 11.5, 10, 4.2))
D['ImStar5'] = poly_outline(star(12, 11.5, 10, 4.2), 1.6)
D['ImGear2'] = poly_outline(gear(12, 12, 10, 7.5), 1.6) + ring(12, 12, 3, 1.5)
D['ImUserMaleThin'] = user_thin()
D['ImPin2'] = poly_outline([(9, 20), (15, 20), (17.5, 11), (6.5, 11)], 2) + rrect(7.5, 19.5, 9, 2.5, 1) + capsule(12, 2, 12, 11, 1.5)
D['ImUser7'] = (ring(12, 16, 4.5, 2) + [oriented([('M', 21, 2)] + arc_segs(12, 2, 9, 8.5, 0, 180) + [('L', 5, 2)]
                                                    + arc_segs(12, 2, 7, 6.5, 180, 0) + [('Z',)])])
D['ImArrow2'] = poly_outline([(2, 9), (12, 9), (12, 4), (22, 12), (12, 20), (12, 15), (2, 15)], 2)
D['ImPictureThin'] = picture_thin()
OCT = [pt(12, 12, 10.5, 10.5, 22.5 + 45 * i) for i in range(8)]
D['ImError2'] = poly_outline(OCT, 2) + rect(11, 9.5, 2, 7.5) + circle(12, 7, 1.25)
D['ImEmail12'] = email()
D['BatteryBody'] = BATTERY
cloud_figs, cloud_arrow = download_cloud()
D['ImDownload16'] = cloud_figs + cloud_arrow
D['ImCat6'] = cat()
D['ImFastFood10'] = (poly([(12, 2), (21.5, 18), (21, 20.5), (3, 20.5), (2.5, 18)]) + poly([(12, 6), (18.2, 16.5), (5.8, 16.5)], True)
                     + circle(10, 13.5, 1.5) + circle(14, 13, 1.2) + circle(12, 9.6, 1))
D['ImBadminton2'] = shuttle()
D['ImBicycle1'] = bicycle()
D['ImLlightBulb5'] = (ring(12, 14, 6, 2) + rect(9.5, 7.2, 5, 2) + rect(9, 5, 6, 1.6) + rect(10, 2.5, 4, 1.8)
                      + polyline([(9.5, 13), (10.75, 15), (12, 13), (13.25, 15), (14.5, 13)], 1))
D['ImCalculator2'] = (rrect_outline(2, 2, 20, 20, 1.5, 2) + capsule(6.6, 14.6, 9.4, 17.4, 1.5) + capsule(6.6, 17.4, 9.4, 14.6, 1.5)
                      + rect(13.5, 15.4, 5, 1.2) + circle(16, 18.2, 0.9) + circle(16, 13.8, 0.9)
                      + rect(5.5, 7.4, 5, 1.2) + rect(7.4, 5.5, 1.2, 5) + rect(13.5, 8.6, 5, 1.2) + rect(13.5, 6.2, 5, 1.2))
D['ImFlag4'] = rect(4, 2, 2, 20) + curve_fig([('M', 6, 12), ('L', 6, 21), ('C', 10, 23, 14, 19, 20, 21), ('L', 20, 12),
                                               ('C', 14, 10, 10, 14, 6, 12)])
D['ImCar6'] = (poly([(2, 6), (22, 6), (22, 11), (18, 12), (15.5, 16), (8.5, 16), (6, 12), (2, 11)])
               + poly([(8.8, 12.5), (11.5, 12.5), (11.5, 14.8), (9.8, 14.8)], True)
               + poly([(12.5, 12.5), (15.6, 12.5), (14.4, 14.8), (12.5, 14.8)], True)
               + circle(7, 6, 2.25) + circle(17, 6, 2.25) + polyline([(15, 16), (16, 19), (19, 19)], 1.2)
               + rect(19, 17.75, 2.5, 2.5) + rect(21.5, 18.2, 1, 0.5) + rect(21.5, 19.3, 1, 0.5))
D['ImFlower4'] = flower()
D['ImTime3'] = ring(12, 12, 10, 2) + capsule(12, 12, 12, 17.5, 2) + capsule(12, 12, 16, 10, 2)
D['ImWindow14'] = (poly([(7, 17), (7, 21), (22, 21), (22, 8), (18, 8), (18, 10), (20, 10), (20, 19), (9, 19), (9, 17)])
                   + rrect_outline(2, 3, 15, 13, 1.5, 2) + rect(2, 12.5, 15, 3.5))
D['ImShare11'] = (polyline([(11, 19), (3, 19), (3, 3), (19, 3), (19, 11)], 2) + capsule(11, 11, 20, 20, 2)
                  + polyline([(14, 20.5), (20.5, 20.5), (20.5, 14)], 2))
D['ImPaperPlane2'] = poly_outline([(2.5, 11.5), (11, 9), (16, 3.5), (21.5, 20.5)], 1.5) + capsule(11, 9, 19.5, 18.3, 1.5)
D['ImPlus2'] = poly([(10, 2), (14, 2), (14, 10), (22, 10), (22, 14), (14, 14), (14, 22), (10, 22), (10, 14), (2, 14), (2, 10), (10, 10)])
D['ImEye4'] = curve_fig(lens(12, 12, 10.5, 7)) + curve_fig(lens(12, 12, 8.3, 5), True) + ring(12, 12, 3.5, 1.5)
D['ImCheckMark1'] = poly([(2, 12.5), (5, 15.5), (9.5, 11), (19, 20.5), (22, 17.5), (9.5, 5)])
D['ImCheckMark9'] = curve_fig([('M', 2, 11), ('L', 4.5, 13.5), ('L', 9, 9), ('C', 12, 13, 16, 17.5, 21, 20), ('L', 22, 19),
                               ('C', 16.5, 15, 12.5, 10, 9.5, 5.5)])
D['ImCheckMark17'] = poly([(2.5, 12), (3.5, 13), (9, 7.5), (20.5, 19), (21.5, 18), (9, 5.5)])
D['ImPaperclip2'] = paperclip()
D['ImText7'] = band(12, 15.5, 4.5, 2.5, 20, 270) + band(12, 8.5, 4.5, 2.5, -160, 90) + rect(3, 11, 18, 2)
D['ImText6'] = rect(7, 11, 2, 9) + rect(15, 11, 2, 9) + band(12, 11, 5, 3, 180, 360) + rect(5, 3, 14, 2)
D['ImText5'] = rect(7.5, 3, 7, 2) + rect(10, 19, 7, 2) + poly([(9.5, 5), (11.8, 5), (14.3, 19), (12, 19)])
D['ImText4'] = (rect(6, 3, 4, 18) + band(13, 16.5, 4.5, 1.5, -90, 90) + rect(10, 18, 3, 3) + rect(10, 12, 3, 3)
                + band(13.5, 7.5, 4.5, 1.5, -90, 90) + rect(10, 3, 3.5, 3) + rect(10, 9, 3.5, 3))
D['ImText20'] = []
for y in (18, 12, 6):
    D['ImText20'] += circle(4.5, y, 1.5) + rect(9, y - 1, 12, 2)
D['ImText21'] = seven('1', 3.3, 16) + seven('2', 3.3, 10) + seven('3', 3.3, 4)
for y in (18, 12, 6):
    D['ImText21'] += rect(9, y - 1, 12, 2)
D['ImEdit6'] = polyline([(12, 20), (3, 20), (3, 3), (20, 3), (20, 12)], 2) + pencil(15, 3.5, 45, 8.5, 8.5)
D['ImEdit9'] = (poly_outline([(4, 2), (18, 2), (18, 15.5), (12.5, 21), (4, 21)], 2) + poly([(12.5, 21), (12.5, 15.5), (18, 15.5)])
                + pencil(11, 3, 45, 11, 5.5))
D['TbImTrashcan2'] = (rrect_outline(6, 3, 12, 14, 1.5, 1.5) + rect(4, 18, 16, 1.5) + rect(10, 19.5, 4, 1.5)
                      + trash_slots((9.5, 12, 14.5), 6, 14, 1))
D['PmImPlus'] = poly([(8, 4), (12, 4), (12, 10), (18, 10), (18, 14), (12, 14), (12, 20), (8, 20), (8, 14), (2, 14), (2, 10), (8, 10)])

# Drawings with several paths: one list of figures per path.
MULTI = {}
MULTI['SmPictureReallyThin'] = [
    ellipse(5.5, 16.5, 2, 2),
    [[('M', 3, 5), ('L', 9, 12), ('L', 12, 9), ('L', 16, 14), ('L', 21, 7), ('L', 21, 5), ('Z',)]],
    rect(1, 2, 22, 20),
]
MULTI['SmDownload16'] = [D['ImDownload16'], cloud_figs[:1], cloud_arrow]
MULTI['SmEye4'] = [curve_fig(eye_outline()), circle(12, 12, 3)]
MULTI['PmImTrashCan'] = [rect(8, 6, 1.5, 9), rect(11.25, 6, 1.5, 9), rect(14.5, 6, 1.5, 9),
                         poly([(3, 18), (21, 18), (21, 20), (14.5, 20), (14.5, 21.5), (9.5, 21.5), (9.5, 20), (3, 20)]),
                         poly([(5, 2), (19, 2), (20, 17), (18, 17), (17.1, 4), (6.9, 4), (6, 17), (4, 17)])]


def emit(name, figs, out):
    out.append('const PathOp k%s[] = {' % name)
    for op in ops_of(figs):
        if op[0] == 'Z':
            out.append('    {Z, {}},')
        else:
            out.append('    {%s, {%s}},' % (op[0], ', '.join(r2(v) for v in op[1:])))
    out.append('};')


def main():
    out = ['// Written by scripts/icon-artwork.py: the path operations of the icon',
           '// kit\'s plain drawings, canvas units, y up. Change the script, not this file.',
           '',
           '#include "ToveCore/Icons/IconArtwork.h"',
           '',
           'namespace tove::icons {',
           '',
           ]
    for name, figs in D.items():
        emit(name, figs, out)
        out.append('')
    for name, paths in MULTI.items():
        for i, figs in enumerate(paths):
            emit('%s%d' % (name, i + 1), figs, out)
            out.append('')
    evenodd = {'ImSpeechBubbleCommentsThin', 'ImUserMaleThin', 'ImPictureThin', 'ImCat6', 'ImFastFood10',
               'ImBadminton2', 'ImBicycle1', 'ImFlower4', 'ImCheckMark17'}
    out.append('const ArtworkTable kArtworkTables[] = {')
    for name in D:
        out.append('    {"%s", k%s, %s},' % (name, name, 'true' if name in evenodd else 'false'))
    for name, paths in MULTI.items():
        for i in range(len(paths)):
            out.append('    {"%s%d", k%s%d, false},' % (name, i + 1, name, i + 1))
    out.append('};')
    out.append('')
    out.append('}  // namespace tove::icons')
    open('ToveCore/Icons/IconArtwork.cpp', 'w').write('\n'.join(out) + '\n')
    decl = ['#pragma once',
            '// Written by scripts/icon-artwork.py: the path operations of the icon',
            '// kit\'s plain drawings (IconArtwork.cpp), canvas units, y up.',
            '',
            '#include "ToveCore/Icons/IconPathOps.h"',
            '',
            'namespace tove::icons {',
            '']
    for name in D:
        decl.append('extern const PathOp k%s[%d];' % (name, len(ops_of(D[name]))))
    for name, paths in MULTI.items():
        for i, figs in enumerate(paths):
            decl.append('extern const PathOp k%s%d[%d];' % (name, i + 1, len(ops_of(figs))))
    decl += ['',
             '// Every table above, by name, with its winding rule.',
             'struct ArtworkTable {',
             '  const char* name;',
             '  PathOps ops;',
             '  bool evenOdd;',
             '};',
             'extern const ArtworkTable kArtworkTables[%d];' % (len(D) + sum(len(p) for p in MULTI.values())),
             '', '}  // namespace tove::icons']
    open('ToveCore/Icons/IconArtwork.h', 'w').write('\n'.join(decl) + '\n')


main()

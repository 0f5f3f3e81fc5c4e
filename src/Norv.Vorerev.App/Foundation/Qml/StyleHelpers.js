.pragma library

// Small pure helpers shared by the styled components.

function thickness(v) {
    return { left: v, top: v, right: v, bottom: v };
}

function corners(v) {
    return { topLeft: v, topRight: v, bottomRight: v, bottomLeft: v, uniform: true };
}

function isUniformThickness(t) {
    return t.left === t.top && t.left === t.right && t.left === t.bottom;
}

// StyleQuery.Alignment: 0 Stretch, 1 Left, 2 Center, 3 Right, 4 Top, 5 Bottom.
function horizontalFlag(a, fallback) {
    switch (a) {
    case 1: return Qt.AlignLeft;
    case 2: return Qt.AlignHCenter;
    case 3: return Qt.AlignRight;
    default: return fallback;
    }
}

function verticalFlag(a, fallback) {
    switch (a) {
    case 4: return Qt.AlignTop;
    case 2: return Qt.AlignVCenter;
    case 5: return Qt.AlignBottom;
    default: return fallback;
    }
}

// The element's placement in a layout, from its alignments; 0 leaves it to the layout.
function layoutAlignment(h, v) {
    return horizontalFlag(h, 0) | verticalFlag(v, 0);
}

// An SVG path of a rectangle with a radius per corner, clamped so opposite corners never overlap.
function roundedRect(x, y, w, h, tl, tr, br, bl) {
    if (w <= 0 || h <= 0)
        return "";
    const limit = Math.min(w, h) / 2;
    tl = Math.max(0, Math.min(tl, limit));
    tr = Math.max(0, Math.min(tr, limit));
    br = Math.max(0, Math.min(br, limit));
    bl = Math.max(0, Math.min(bl, limit));
    const r = x + w;
    const b = y + h;
    let p = "M " + (x + tl) + " " + y + " L " + (r - tr) + " " + y;
    if (tr > 0) p += " A " + tr + " " + tr + " 0 0 1 " + r + " " + (y + tr);
    p += " L " + r + " " + (b - br);
    if (br > 0) p += " A " + br + " " + br + " 0 0 1 " + (r - br) + " " + b;
    p += " L " + (x + bl) + " " + b;
    if (bl > 0) p += " A " + bl + " " + bl + " 0 0 1 " + x + " " + (b - bl);
    p += " L " + x + " " + (y + tl);
    if (tl > 0) p += " A " + tl + " " + tl + " 0 0 1 " + (x + tl) + " " + y;
    return p + " Z";
}

// The ring between the outer edge and the edge inset by each side's border width.
function borderRing(w, h, c, t) {
    const inner = roundedRect(t.left, t.top, w - t.left - t.right, h - t.top - t.bottom,
                              Math.max(0, c.topLeft - Math.max(t.left, t.top)),
                              Math.max(0, c.topRight - Math.max(t.right, t.top)),
                              Math.max(0, c.bottomRight - Math.max(t.right, t.bottom)),
                              Math.max(0, c.bottomLeft - Math.max(t.left, t.bottom)));
    return roundedRect(0, 0, w, h, c.topLeft, c.topRight, c.bottomRight, c.bottomLeft) + " " + inner;
}

// The nearest styled element around an item whose foreground its texts and icons take.
function foregroundHost(item) {
    for (let p = item ? item.parent : null; p; p = p.parent) {
        if (p.norvForegroundHost === true)
            return p;
    }
    return null;
}

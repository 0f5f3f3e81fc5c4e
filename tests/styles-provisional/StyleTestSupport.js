.pragma library

// A colour a fraction of the way from one colour to another, channel by channel.
function mix(from, to, t) {
    return Qt.rgba(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                   from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t)
}

// Whether two colours agree within about one step of eight bits per channel.
function near(a, b) {
    const tolerance = 1.5 / 255
    return Math.abs(a.r - b.r) <= tolerance && Math.abs(a.g - b.g) <= tolerance
        && Math.abs(a.b - b.b) <= tolerance && Math.abs(a.a - b.a) <= tolerance
}

// A colour read from a property is a live reference; this keeps its value.
function copy(c) {
    return Qt.rgba(c.r, c.g, c.b, c.a)
}

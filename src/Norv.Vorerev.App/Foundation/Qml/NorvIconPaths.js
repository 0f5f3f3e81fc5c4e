.pragma library

// Line icons on a 24 by 24 grid, drawn with a 2-unit round stroke. Add an icon here when a
// control needs one.
const paths = {
    "close": "M 6 6 L 18 18 M 18 6 L 6 18",
    "check": "M 5 12.5 L 10 17.5 L 19 7",
    "chevron-down": "M 6 9 L 12 15 L 18 9",
    "chevron-up": "M 6 15 L 12 9 L 18 15",
    "chevron-left": "M 15 6 L 9 12 L 15 18",
    "chevron-right": "M 9 6 L 15 12 L 9 18",
    "plus": "M 12 5 L 12 19 M 5 12 L 19 12",
    "minus": "M 5 12 L 19 12",
    "info": "M 12 3 A 9 9 0 1 1 11.99 3 M 12 11 L 12 17 M 12 7.5 L 12 7.6",
    "warning": "M 12 3.5 L 21.5 20 L 2.5 20 Z M 12 10 L 12 14 M 12 17 L 12 17.1",
    "refresh": "M 19 12 A 7 7 0 1 1 16.95 7.05 M 17 3.5 L 17 7.5 L 13 7.5",
    "copy": "M 9 9 L 20 9 L 20 20 L 9 20 Z M 15 9 L 15 4 L 4 4 L 4 15 L 9 15",
    "play": "M 8 5 L 19 12 L 8 19 Z",
    "pause": "M 9 5 L 9 19 M 15 5 L 15 19",
    "stop": "M 6 6 L 18 6 L 18 18 L 6 18 Z",
    "sun": "M 12 8 A 4 4 0 1 1 11.99 8 M 12 2 L 12 4 M 12 20 L 12 22 M 2 12 L 4 12 M 20 12 L 22 12 M 4.9 4.9 L 6.3 6.3 M 17.7 17.7 L 19.1 19.1 M 4.9 19.1 L 6.3 17.7 M 17.7 6.3 L 19.1 4.9",
    "moon": "M 20 14.5 A 8 8 0 1 1 9.5 4 A 6.5 6.5 0 0 0 20 14.5 Z",
    "globe": "M 12 3 A 9 9 0 1 1 11.99 3 M 3 12 L 21 12 M 12 3 C 8 8 8 16 12 21 M 12 3 C 16 8 16 16 12 21",
    "more": "M 6 12 L 6 12.1 M 12 12 L 12 12.1 M 18 12 L 18 12.1",
};

function path(name) {
    return paths[name] !== undefined ? paths[name] : "";
}

function has(name) {
    return paths[name] !== undefined;
}

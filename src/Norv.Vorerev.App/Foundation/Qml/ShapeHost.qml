import QtQuick

// Holds one Qt Quick Shape (`sourceComponent`), made afresh each time the host is shown in a
// window. Qt 6.4 keeps a Shape's renderer when the Shape leaves its window (a page put away, a
// closed pop-up) and, on return, takes the new scene-graph node for a new one only if its
// address differs from the freed old node's. A new node allocated at that same address is then
// filled as if it were set up: a crash in the scene graph's sync, or nothing drawn.
Loader {
    active: Window.window !== null
}

// The wizard's accounts step, legs A and B filled.
import QtQuick
import "wizard"

WizardGalleryPage {
    step: 0
    legC: false
    failStart: false
}

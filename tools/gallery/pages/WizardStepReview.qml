// The wizard's review step, before the start.
import QtQuick
import "wizard"

WizardGalleryPage {
    step: 4
    legC: false
    failStart: false
}

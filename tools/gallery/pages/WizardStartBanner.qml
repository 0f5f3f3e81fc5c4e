// The wizard's review step after a start that failed: the failure banner.
import QtQuick
import "wizard"

WizardGalleryPage {
    step: 4
    legC: false
    failStart: true
}

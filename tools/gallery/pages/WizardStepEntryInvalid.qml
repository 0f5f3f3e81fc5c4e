// The entry step at the minimum window with typed texts that are no values: an exponent in the
// band's lower bound, a fraction in a whole-number count; each stays marked with why.
import QtQuick
import "wizard"

WizardGalleryPage {
    width: 960
    height: 640
    step: 1
    typed: ({ EntryMinField: "1e3", EntryMaxField: "12.55", OpenFailureCountField: "2.5" })
}

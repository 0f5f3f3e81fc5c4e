// The accounts step at the minimum window with lots that are no lots: above the strategy's
// maximum on leg A, finer than the lot step on leg B; the footer names the field.
import QtQuick
import "wizard"

WizardGalleryPage {
    width: 960
    height: 640
    step: 0
    typed: ({ LegALot: "7", LegBLot: "0.123" })
}

// The risk-guards step with a negative age where the minimum is 0 and a spread past its maximum.
import QtQuick
import "wizard"

WizardGalleryPage {
    width: 960
    height: 640
    step: 3
    typed: ({ QuoteAgeField: "-5", MaxSpreadField: "500.1", QuoteTimeDiffField: "" })
}

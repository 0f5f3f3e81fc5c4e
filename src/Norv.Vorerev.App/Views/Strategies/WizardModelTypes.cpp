// The registration of WizardModelTypes.h is generated; this file only puts the header in the
// library's sources.
#include "Norv/Vorerev/App/Views/WizardModelTypes.h"

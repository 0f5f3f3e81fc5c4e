// The registrations of ScreenModelTypes.h are generated; this file only puts the header in
// the library's sources.
#include "Norv/Vorerev/App/Views/ScreenModelTypes.h"

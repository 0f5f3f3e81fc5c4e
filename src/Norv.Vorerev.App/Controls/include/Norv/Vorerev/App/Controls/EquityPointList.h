#pragma once

#include "Norv/Vorerev/App/Controls/EquityPoint.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <vector>

namespace Norv::Vorerev::App::Controls {

// An account's live equity samples, oldest first, at most Capacity: appending to a full list
// first removes the oldest (rows removed, then rows inserted). The list owns its rows. UI
// thread only, like the model it is.
class EquityPointList final : public RowListModel {
    Q_OBJECT
public:
    static constexpr int Capacity = 720;

    explicit EquityPointList(QObject* parent = nullptr);
    ~EquityPointList() override;

    void AppendSample(EquityPoint::Value sample);
    void ClearSamples();

    // A copy of the samples in list order.
    std::vector<EquityPoint::Value> Values() const;
};

} // namespace Norv::Vorerev::App::Controls

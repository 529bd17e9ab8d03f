#pragma once

#include "core/download/RunStatus.h"

#include <QStringList>

#include <map>

namespace quorvex::test {

// A run of the tests' own, for what steers and watches a run without fetching anything: the test
// moves items from step to step, and each change reaches the observers as a real run tells it.
class ScriptedRun : public RunControl {
public:
    // The item at the step, in the run from now on; an ended step gets a result of its reason.
    void enter(const QString& key, Step step, Reason reason = Reason::None, qint64 bytes = 0, qint64 length = -1);
    // The run starts or ends (runChanged, and runEnded at the end).
    void setActive(bool active);

    QStringList stopped, restarted;  // the keys asked to stop and to restart, in order
    int stops = 0;                   // of the whole run
    int itemsAtOnce = 0;
    std::optional<SpeedLimit> speedLimit;
    QString folder;
    // Whether restart takes a key the run does not hold yet, and starts the run for it.
    bool takesNewItems = true;

    RunStatus status() const override { return status_; }
    std::vector<ItemStatus> items() const override;
    std::optional<ItemStatus> itemStatus(const QString& key) const override;
    void stop() override;
    bool stop(const QString& key) override;
    bool restart(const QString& key) override;
    void setItemsAtOnce(int items) override { itemsAtOnce = items; }
    void setSpeedLimit(const SpeedLimit& limit) override { speedLimit = limit; }
    void setFolder(const QString& to) override { folder = to; }
    void addObserver(RunObserver* observer) override { observers_.push_back(observer); }
    void removeObserver(RunObserver* observer) override { std::erase(observers_, observer); }

private:
    void tell(const ItemStatus& item);

    RunStatus status_;
    std::vector<QString> order_;
    std::map<QString, ItemStatus> items_;
    std::vector<RunObserver*> observers_;
};

}  // namespace quorvex::test

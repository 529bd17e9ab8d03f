/*
 * Keeps a table of items that the test moves by hand, and tells observers of the changes. Stops
 * and restarts go through enter, the same path the test uses, so observers can't tell who caused a
 * step. The map holds the statuses, while order_ remembers when keys first came, which the map's
 * sorting would lose.
 */
#include "ScriptedRun.h"

#include "core/list/ItemTexts.h"

namespace quorvex::test {

void ScriptedRun::enter(const QString& key, Step step, Reason reason, qint64 bytes, qint64 length)
{
    auto [it, added] = items_.try_emplace(key);
    // A key seen before keeps its place, so order_ has no duplicates and items() finds each of its
    // keys in the map.
    if (added)
        order_.push_back(key);
    ItemStatus& item = it->second;
    item.key = key;
    item.step = step;
    item.bytes = bytes;
    item.length = length;
    item.rate = step == Step::Transferring ? 1000 : 0;
    item.connections = step == Step::Transferring ? 1 : 0;
    // Clears the result of an earlier end, or a restarted item would still look finished.
    item.result.reset();
    if (step == Step::Done || step == Step::Failed || step == Step::Stopped) {
        ItemResult result;
        // A stop overrides the reason passed in, and below it shares the failed state but gets no
        // text.
        result.reason = step == Step::Stopped ? Reason::Stopped : reason;
        result.state = step == Step::Done ? itemtexts::stateDownloaded : itemtexts::stateFailed;
        result.text = step == Step::Failed ? QStringLiteral("服务器上没有这个文件") : QString();
        item.result = result;
    }
    tell(item);
}

void ScriptedRun::setActive(bool active)
{
    status_.active = active;
    // Loops over a copy, since an observer may add or remove observers while it is told. One
    // removed meanwhile is still called, so it must live until the loop ends.
    const std::vector<RunObserver*> observers = observers_;
    for (RunObserver* observer : observers) {
        observer->runChanged(status_);
        if (!active)
            observer->runEnded(status_, false);
    }
}

std::vector<ItemStatus> ScriptedRun::items() const
{
    std::vector<ItemStatus> all;
    for (const QString& key : order_)
        all.push_back(items_.at(key));
    return all;
}

std::optional<ItemStatus> ScriptedRun::itemStatus(const QString& key) const
{
    const auto found = items_.find(key);
    return found == items_.end() ? std::nullopt : std::optional<ItemStatus>(found->second);
}

void ScriptedRun::stop()
{
    ++stops;
    for (const QString& key : order_)
        stop(key);
}

bool ScriptedRun::stop(const QString& key)
{
    const auto found = items_.find(key);
    if (found == items_.end())
        return false;
    stopped << key;
    const Step step = found->second.step;
    // An ended item keeps its step and result, though the request is recorded. A running one
    // carries its progress over: stopped at 300 of 1000 bytes, it still reports 300 of 1000.
    if (step != Step::Done && step != Step::Failed && step != Step::Stopped)
        enter(key, Step::Stopped, Reason::Stopped, found->second.bytes, found->second.length);
    return true;
}

bool ScriptedRun::restart(const QString& key)
{
    if (!items_.count(key) && !takesNewItems)
        return false;
    restarted << key;
    // The run starts first, so observers hear runChanged before the item waits.
    if (!status_.active)
        setActive(true);
    enter(key, Step::Waiting);
    return true;
}

void ScriptedRun::tell(const ItemStatus& item)
{
    const std::vector<RunObserver*> observers = observers_;
    for (RunObserver* observer : observers)
        observer->itemChanged(item);
}

}  // namespace quorvex::test

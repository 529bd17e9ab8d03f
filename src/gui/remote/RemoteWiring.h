#pragma once

#include "core/remote/RpcServer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace quorvex {

class DownloadRun;
struct WindowState;
namespace remote {
class RpcMethods;
}

// The window's remote control: aria2's JSON-RPC over the window's list and run, listening as the
// settings of "远程控制" say. A pushed item that finds no run going starts one as the start button does.
class RemoteWiring : public QObject {
    Q_OBJECT
public:
    RemoteWiring(WindowState& state, DownloadRun& run, std::function<void()> startRun, QObject* parent = nullptr);
    ~RemoteWiring() override;

    // Listens, or stops listening, as the settings say now. False, with why, when the port or the
    // secret cannot be had; the remote control is off then.
    bool apply(QString* why = nullptr);
    bool listening() const { return server_ != nullptr; }
    // At the exit: the rows of pushed items the user took out of the list go, so that the next start
    // does not bring them back.
    void forgetGoneItems();
    quint16 port() const;

private:
    WindowState& state_;
    DownloadRun& run_;
    std::function<void()> startRun_;
    QString applied_;  // what the methods and the server were made with
    std::unique_ptr<remote::RpcMethods> methods_;
    std::unique_ptr<remote::RpcServer> server_;
};

}  // namespace quorvex

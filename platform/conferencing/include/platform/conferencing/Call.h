#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace conferencing {

class Endpoint;

// A call the endpoint offers (ICall): it rings, is accepted or rejected, and
// ends. Its state changes arrive on the window thread.
class Call : public QObject {
    Q_OBJECT
public:
    Call(std::weak_ptr<Endpoint> endpoint, int id, const QString& address);

    int Id() const { return id_; }
    // The address the caller connected from.
    QString Address() const { return address_; }
    int State() const { return state_; }

    void Accept();
    void Reject();

    // The manager's report of a new state.
    void SetState(int state);

signals:
    void StateChanged(int CallState);

private:
    std::weak_ptr<Endpoint> endpoint_;
    int id_;
    QString address_;
    int state_ = 0;
};

}  // namespace conferencing

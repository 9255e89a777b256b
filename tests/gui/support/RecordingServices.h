#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <functional>
#include <map>
#include <vector>

namespace quillora::test {

// Services on a test's bus, in the test process: they own the names given, record every method call
// to any of their objects and every signal listened to, and answer each method with what the test
// gives; a method without an answer is unknown.
class TRecordingServices : public QDBusVirtualObject {
    Q_OBJECT
public:
    using TAnswer = std::function<QVariantList(const QDBusMessage& call)>;

    explicit TRecordingServices(QDBusConnection bus);
    ~TRecordingServices() override;

    QDBusConnection& Bus() { return FBus; }
    void Own(const QString& name);
    // `method` as "interface.member".
    void Answer(const QString& method, TAnswer answer);
    void ListenTo(const QString& interface, const QString& member);

    // The calls of `method` ("interface.member") and the signals heard, in order.
    std::vector<QDBusMessage> Calls(const QString& method) const;
    const std::vector<QDBusMessage>& Signals() const { return FSignals; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private slots:
    void Heard(const QDBusMessage& message);

private:
    QDBusConnection FBus;
    std::map<QString, TAnswer> FAnswers;
    std::vector<QDBusMessage> FCalls;
    std::vector<QDBusMessage> FSignals;
};

} // namespace quillora::test

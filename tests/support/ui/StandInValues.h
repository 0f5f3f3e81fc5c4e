#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace Norv::Testing::Ui::StandInValues {

// One `set(name, value)` call from QML on a stand-in: each candidate member tries the name;
// the one that matches takes the value when it is of its kind. When none took it, the call
// throws in the caller's script (a test asked for a member the stand-in lacks).
class Setter {
public:
    Setter(QObject* owner, const QString& name, const QVariant& value)
        : m_owner(owner), m_name(name),
          m_value(value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value) {}
    Setter(const Setter&) = delete;
    Setter& operator=(const Setter&) = delete;
    ~Setter() {
        if (m_done) return;
        const QString message = QStringLiteral("%1 has no settable member %2 for this value")
                                    .arg(QString::fromLatin1(m_owner->metaObject()->className()), m_name);
        if (QJSEngine* engine = qjsEngine(m_owner)) {
            engine->throwError(message);
        } else {
            qFatal("%s", qPrintable(message));
        }
    }

    void Text(const char* name, const std::function<void(const QString&)>& apply) {
        if (Matches(name) && m_value.metaType() == QMetaType::fromType<QString>()) Take([&] { apply(m_value.toString()); });
    }
    void Flag(const char* name, const std::function<void(bool)>& apply) {
        if (Matches(name) && m_value.metaType() == QMetaType::fromType<bool>()) Take([&] { apply(m_value.toBool()); });
    }
    void Number(const char* name, const std::function<void(int)>& apply) {
        if (Matches(name) && IsNumber()) Take([&] { apply(m_value.toInt()); });
    }
    void Real(const char* name, const std::function<void(double)>& apply) {
        if (Matches(name) && IsNumber()) Take([&] { apply(m_value.toDouble()); });
    }
    // A null value sets none; another object must be of the member's type.
    template<class T>
    void Object(const char* name, const std::function<void(T*)>& apply) {
        if (!Matches(name)) return;
        if (m_value.isNull() || !m_value.isValid()) {
            Take([&] { apply(nullptr); });
            return;
        }
        if (T* object = qobject_cast<T*>(m_value.value<QObject*>())) Take([&] { apply(object); });
    }

private:
    bool IsNumber() const {
        switch (m_value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Double: return true;
        default: return false;
        }
    }
    bool Matches(const char* name) const { return !m_done && m_name == QLatin1String(name); }
    template<class F>
    void Take(F&& action) {
        m_done = true;
        action();
    }

    QObject* m_owner;
    QString m_name;
    QVariant m_value;
    bool m_done = false;
};

} // namespace Norv::Testing::Ui::StandInValues

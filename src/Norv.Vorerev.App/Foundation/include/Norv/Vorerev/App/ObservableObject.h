#pragma once

#include <QObject>
#include <QString>

#include <utility>

namespace Norv::Vorerev::App {

// The notifying base of view models and row objects. A change is announced as
// PropertyChanging(name), the store, PropertyChanged(name) and the NOTIFY signal of the
// Q_PROPERTY of that name, so QML bindings and C++ observers see one order. Announcements
// belong to the object's own thread.
class ObservableObject : public QObject {
    Q_OBJECT
public:
    explicit ObservableObject(QObject* parent = nullptr);
    ~ObservableObject() override;

signals:
    void PropertyChanging(const QString& name);
    void PropertyChanged(const QString& name);

protected:
    // Stores and announces only on a difference; true when the value changed.
    template<class T, class U>
    bool SetProperty(T& field, U&& value, const char* name) {
        if (field == value) {
            return false;
        }
        OnPropertyChanging(QString::fromLatin1(name));
        field = std::forward<U>(value);
        OnPropertyChanged(QString::fromLatin1(name));
        return true;
    }

    void OnPropertyChanging(const QString& name);
    // Emits PropertyChanged(name) and the NOTIFY of the property of that name; an empty
    // name raises every NOTIFY of the class once.
    void OnPropertyChanged(const QString& name);

private:
    void AssertOwningThread() const;
};

} // namespace Norv::Vorerev::App

#pragma once

#include "platform/AxControl.h"

#include <QVariant>
#include <QWidget>

#include <memory>

// Hosts one control chosen by class id and gives access to its methods, properties and events.
// It is never shown and shows nothing.
//
// property() and setProperty() hide QObject's: they reach the control's properties and read
// live values. A call through a QObject pointer does not forward to the control.
class AxWidget : public QWidget {
    Q_OBJECT
public:
    explicit AxWidget(QWidget* parent = nullptr);
    ~AxWidget() override;

    // Replaces the hosted control by a new one of the class id (braces and case ignored).
    // False, with no control hosted, when the id is unknown or the control cannot start.
    bool setControl(const QString& classId);
    bool isNull() const { return m_control == nullptr; }
    QObject* controlObject() const { return m_control.get(); }

    // Calls the control's method of that signature (normalised, so "F(const QString&)" is
    // "F(QString)") with the arguments converted to its parameter types. The result is
    // invalid for a void method, an unknown member or arguments that do not convert.
    QVariant dynamicCall(const char* member, const QVariant& a1 = {}, const QVariant& a2 = {},
                         const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {},
                         const QVariant& a6 = {}, const QVariant& a7 = {}, const QVariant& a8 = {});

    QVariant property(const char* name) const;
    bool setProperty(const char* name, const QVariant& value);

signals:
    // Every event of the control: its signature, its parameter count and an array of
    // AxVariant holding the parameters last first.
    void signal(const QString& name, int argc, void* argv);

private:
    void emitGenericSignal(const QString& signature, const QVariantList& arguments);
    int controlPropertyIndex(const char* name) const;

    std::unique_ptr<AxControl> m_control;
};

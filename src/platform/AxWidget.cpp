/*
 * Hosts one control made by AxControlRegistry and reaches it by name through its meta-object:
 * dynamicCall and property access skip every member AxControl itself declares (and QObject's below
 * it), so only the control's own are reachable. Each event the control sends through
 * eventDelivered is emitted again as the generic signal, its parameters converted to an AxVariant
 * array.
 */
#include "platform/AxWidget.h"

#include "platform/AxControlRegistry.h"
#include "platform/AxMetaCall.h"
#include "platform/AxVariant.h"

#include <QDebug>
#include <QMetaMethod>
#include <QMetaProperty>

#include <string>
#include <vector>

namespace {

// Bool also sets i to 1 or 0; every integer type is narrowed to 32 bits into i; a string is copied
// into the caller's text, which s points into, so text must outlive the use of the result; any
// other type stays Empty.
AxVariant toAxVariant(const QVariant& value, std::u16string& text) {
    AxVariant result;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        result.type = AxVariant::Bool;
        result.b = value.toBool();
        result.i = value.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        result.type = AxVariant::Int32;
        result.i = static_cast<qint32>(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        result.type = AxVariant::Double;
        result.d = value.toDouble();
        break;
    case QMetaType::QString:
        result.type = AxVariant::String;
        text = value.toString().toStdU16String();
        result.s = text.c_str();
        break;
    default:
        break;
    }
    return result;
}

} // namespace

AxWidget::AxWidget(QWidget* parent) : QWidget(parent) {}

AxWidget::~AxWidget() = default;

bool AxWidget::setControl(const QString& classId) {
    // The old control goes first, so a failed create leaves none hosted.
    m_control.reset();
    m_control = AxControlRegistry::instance().create(classId);
    if (!m_control) {
        return false;
    }
    // The connection goes with the control when it is destroyed or replaced.
    connect(m_control.get(), &AxControl::eventDelivered, this, &AxWidget::emitGenericSignal);
    return true;
}

QVariant AxWidget::dynamicCall(const char* member, const QVariant& a1, const QVariant& a2,
                               const QVariant& a3, const QVariant& a4, const QVariant& a5,
                               const QVariant& a6, const QVariant& a7, const QVariant& a8) {
    if (!m_control) {
        qDebug("WARNING: dynamicCall(%s) without a control", member);
        return {};
    }
    // Normalising lets "F(const QString&)" and "F(QString)" find the same method.
    const QByteArray signature = QMetaObject::normalizedSignature(member);
    const QMetaObject* meta = m_control->metaObject();
    const int index = meta->indexOfMethod(signature.constData());
    // Indices below AxControl's method count cover both "not found" (-1) and every method of
    // AxControl and QObject; signals are refused as well.
    if (index < AxControl::staticMetaObject.methodCount() ||
        meta->method(index).methodType() == QMetaMethod::Signal) {
        qDebug("WARNING: the control has no method %s", signature.constData());
        return {};
    }
    QVariant result;
    // All eight arguments are handed over; result is returned only when invoke succeeds.
    if (!AxMetaCall::invoke(m_control.get(), meta->method(index), {a1, a2, a3, a4, a5, a6, a7, a8},
                            &result)) {
        qDebug("WARNING: the control's method %s could not be called with these arguments",
               signature.constData());
        return {};
    }
    return result;
}

int AxWidget::controlPropertyIndex(const char* name) const {
    if (!m_control) {
        return -1;
    }
    const int index = m_control->metaObject()->indexOfProperty(name);
    // The same rule as for methods: properties of AxControl or QObject, such as objectName, are
    // hidden.
    return index >= AxControl::staticMetaObject.propertyCount() ? index : -1;
}

QVariant AxWidget::property(const char* name) const {
    const int index = controlPropertyIndex(name);
    if (index < 0) {
        qDebug("WARNING: the control has no property %s", name);
        return {};
    }
    // Read through the meta-object on every call, so the value is live.
    return m_control->metaObject()->property(index).read(m_control.get());
}

bool AxWidget::setProperty(const char* name, const QVariant& value) {
    const int index = controlPropertyIndex(name);
    if (index < 0) {
        qDebug("WARNING: the control has no property %s", name);
        return false;
    }
    return m_control->metaObject()->property(index).write(m_control.get(), value);
}

void AxWidget::emitGenericSignal(const QString& signature, const QVariantList& arguments) {
    // Sized once and never resized, so the pointers toAxVariant stores into parameters stay valid
    // until the emission returns.
    std::vector<std::u16string> texts(arguments.size());
    std::vector<AxVariant> parameters(arguments.size());
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        // Fills the array last argument first: arguments (a, b, c) become [c, b, a].
        const qsizetype reversed = arguments.size() - 1 - index;
        parameters[index] = toAxVariant(arguments.at(reversed), texts[index]);
    }
    emit signal(signature, static_cast<int>(parameters.size()), parameters.data());
}

/*
 * Looks texts up in two in-memory tables, one for general keys and one for strategy type codes,
 * each falling back to what was asked for. The culture is a separate flag: switching it leaves the
 * texts in both tables as they are.
 */
#pragma once

#include "Norv/Vorerev/App/ITranslator.h"

#include <QHash>

namespace Norv::Testing {

// A translator over a small table: a missing key gives the key itself, as the real one does.
class FakeTranslator final : public Norv::Vorerev::App::ITranslator {
public:
    FakeTranslator() = default;
    explicit FakeTranslator(QHash<QString, QString> texts) : m_texts(std::move(texts)) {}

    void Set(const QString& key, const QString& text) { m_texts.insert(key, text); }
    void UseChinese(bool chinese) { m_chinese = chinese; }
    void SetStrategyTypeName(const QString& code, const QString& text) { m_typeNames.insert(code, text); }

    // The fallback covers absent keys only; a key set to an empty text gives that empty text.
    QString Translate(const QString& key) const override { return m_texts.value(key, key); }
    QString TranslateStrategyTypeName(const QString& code) const override { return m_typeNames.value(code, code); }
    const Norv::Base::Culture& Culture() const override {
        return m_chinese ? Norv::Base::Culture::ZhCn() : Norv::Base::Culture::EnUs();
    }

private:
    QHash<QString, QString> m_texts;
    QHash<QString, QString> m_typeNames;
    bool m_chinese = false;
};

} // namespace Norv::Testing

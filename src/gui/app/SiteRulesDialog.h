#pragma once

#include "core/net/SiteRules.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace quorvex {

// "网站规则": the rules per site, listed one a row, added, edited and removed; kept once OK is
// pressed, left as they were on cancel.
class SiteRulesDialog : public QDialog {
    Q_OBJECT
public:
    explicit SiteRulesDialog(QWidget* parent = nullptr);
    void accept() override;

    const net::SiteRules& rules() const { return rules_; }

private:
    void showRules();
    void addRule();
    void editRule();
    void removeRule();
    // Opens the rule's form; the rule as OK left it, or nullopt for cancel.
    std::optional<net::SiteRule> ask(const net::SiteRule& rule);

    net::SiteRules rules_;
    QTableWidget* table_;
};

// One rule's form: OK takes it only as the rules can keep it, and says why not.
class SiteRuleForm : public QDialog {
    Q_OBJECT
public:
    explicit SiteRuleForm(const net::SiteRule& rule, QWidget* parent = nullptr);
    void accept() override;
    // What the boxes say; the site as typed.
    net::SiteRule rule() const;

private:
    void showReferrerChoice();
    void chooseCookieFile();

    QLineEdit* site_;
    QComboBox* route_;
    QLineEdit* userAgent_;
    QComboBox* referrer_;
    QLineEdit* fixedReferrer_;
    QLineEdit* cookieFile_;
    QSpinBox* connections_;
    QSpinBox* segments_;
    QSpinBox* speedLimit_;
    QLabel* problem_;
};

}  // namespace quorvex

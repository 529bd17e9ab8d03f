/*
 * Lists, adds and removes the stored rules for single sites. Each subcommand reads the rules
 * afresh, and those that change them do so in memory and then write them back. A new rule is put
 * together and checked in full before the stored ones are read, so bad input leaves them
 * untouched.
 */
#include "cli/Cli.h"
#include "cli/CliTexts.h"

#include "core/net/Cookies.h"
#include "core/net/SiteRules.h"

#include <QFileInfo>

namespace quorvex::cli {

namespace {
// Gives the words that add() takes after --referrer, and for a fixed referrer its own text.
// Default leaves the switch and shares the last return.
QString referrerText(const net::SiteRule& rule)
{
    switch (rule.referrer) {
    case net::SiteRule::Referrer::None:
        return QStringLiteral("none");
    case net::SiteRule::Referrer::Page:
        return QStringLiteral("page");
    case net::SiteRule::Referrer::Fixed:
        return rule.fixedReferrer;
    case net::SiteRule::Referrer::Default:
        break;
    }
    return QStringLiteral("default");
}

// Prints one rule a line in eight columns split by tabs. There is no header, so a reader knows the
// columns by their position alone, and moving one changes the format.
int list()
{
    const net::SiteRules rules = net::SiteRules::read();
    for (const net::SiteRule& r : rules.rules()) {
        out() << escaped(r.site) << '\t' << net::routeText(r.route) << '\t' << escaped(r.userAgent) << '\t'
              << escaped(referrerText(r)) << '\t' << escaped(r.cookieFile) << '\t' << r.connections << '\t'
              << r.segments << '\t' << r.speedLimit << Qt::endl;
    }
    return Success;
}

// A count of the option's range, or 0 for the options' own.
bool count(const QString& text, int& value)
{
    // toInt() leaves 0 in value when the text is no number, so value is overwritten even on
    // failure: "abc" gives 0 and false, "-3" gives -3 and false. The caller must go by the result.
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= 0;
}

int add(const QStringList& args)
{
    net::SiteRule rule;
    // The rule keeps what siteOf() returns, not the argument as typed.
    const std::optional<QString> site = net::siteOf(args.value(0));
    if (!site)
        return usageError(QStringLiteral("不是主机名或 *.域名 not a host name or *.domain: ") + escaped(args.value(0)));
    rule.site = *site;
    // Options come in pairs of name and value, starting after the site. A name left without a
    // value is refused before it is looked at, so even an unknown one gets the "bad use" message
    // there.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size())
            return usageError(QStringLiteral("选项用法不对 bad use of ") + a + QStringLiteral(" (quorvexctl sites --help)"));
        const QString value = args[++i];
        // Stays true for the options that take any text; the route and the counts set it, and one
        // test after the chain reports them all.
        bool ok = true;
        if (a == QLatin1String("--route")) {
            rule.route = net::routeFromText(value, &ok);
        } else if (a == QLatin1String("--user-agent")) {
            rule.userAgent = value;
        } else if (a == QLatin1String("--referrer")) {
            if (value == QLatin1String("none"))
                rule.referrer = net::SiteRule::Referrer::None;
            else if (value == QLatin1String("page"))
                rule.referrer = net::SiteRule::Referrer::Page;
            else if (value != QLatin1String("default")) {
                // Any word other than the three known ones is taken as the referrer itself.
                rule.referrer = net::SiteRule::Referrer::Fixed;
                rule.fixedReferrer = value;
            }
        } else if (a == QLatin1String("--cookies")) {
            QString why;
            // The cookies are read only to find out now whether the file can be used; the rule
            // keeps just its path.
            if (!net::CookieJar::read(value, &why))
                return usageError(QStringLiteral("--cookies: ") + why);
            rule.cookieFile = QFileInfo(value).absoluteFilePath();  // the window starts elsewhere
        } else if (a == QLatin1String("--connections")) {
            ok = count(value, rule.connections);
        } else if (a == QLatin1String("--segments")) {
            ok = count(value, rule.segments);
        } else if (a == QLatin1String("--limit")) {
            ok = count(value, rule.speedLimit);
        } else {
            return usageError(QStringLiteral("未知选项 unknown option: ") + a + QStringLiteral(" (quorvexctl sites --help)"));
        }
        if (!ok)
            return usageError(QStringLiteral("选项用法不对 bad use of ") + a + QStringLiteral(" (quorvexctl sites --help)"));
    }
    if (const std::optional<QString> problem = net::ruleProblem(rule))
        return usageError(*problem);
    net::SiteRules rules = net::SiteRules::read();
    // A refused put() returns before write(), so the stored rules stay as they were.
    if (!rules.put(rule))
        return usageError(QStringLiteral("网站规则已满 1000 条 the site rules are full (1000)"));
    rules.write();
    return Success;
}

int remove(const QString& site)
{
    net::SiteRules rules = net::SiteRules::read();
    // With no rule to remove, nothing is written. The comma prints the message first and then
    // returns SomeFailed, which keeps this case apart from a usage error.
    if (!rules.remove(site))
        return err() << QStringLiteral("quorvexctl: 没有这个网站的规则 no rule for ") << escaped(site) << Qt::endl,
               SomeFailed;
    rules.write();
    return Success;
}
}  // namespace

// The number of arguments is part of each match, so "list x" ends at the usage line. "add" needs
// no options: a site alone makes a rule of defaults. mid(1) drops the command word, which puts the
// site at index 0 for add().
int sites(const QStringList& args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("list") && args.size() == 1)
        return list();
    if (command == QLatin1String("add") && args.size() >= 2)
        return add(args.mid(1));
    if (command == QLatin1String("remove") && args.size() == 2)
        return remove(args[1]);
    return usageError(QStringLiteral("用法 usage: quorvexctl sites list | add SITE [OPTIONS] | remove SITE"));
}

}  // namespace quorvex::cli

// quenzar-test: backend
#include "support/base_de_migraciones.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QScopeGuard>

#include <memory>

// The migrations as a deployment applies them (backend/README.md: each file in one transaction, in name order),
// then every one of them once more, as a deployment loop that stopped on a failure and is run again from the
// start does: none may fail, and the second pass must leave the schema as the first left it. One index made
// without "if not exists" stopped such a rerun at its file, and the realtime migration published every table
// made after it. Runs in a database of its own on the fixture's
// server, so nothing another test reads is touched.
class TestMigracionesDosVeces : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    std::unique_ptr<BaseDeMigraciones> base;

    // What the migrations define, one line per object: tables and views with their rights, columns, constraints,
    // indexes, row rules, triggers, functions with their bodies and rights, the publications and the tables each
    // delivers to realtime, and the rows of each table.
    QStringList schema() {
        QString out;
        const bool ok = base->psql({"-c", R"(
with s as (select oid from pg_namespace where nspname in ('public', 'storage', 'auth'))
select x from (
    select 'rel ' || c.oid::regclass || ' ' || c.relkind::text || ' ' || coalesce(c.relacl::text, '') ||
           coalesce(' ' || md5(pg_get_viewdef(c.oid)), '') as x
    from pg_class c where c.relnamespace in (select oid from s) and c.relkind in ('r', 'v', 'm', 'p')
    union all
    select 'col ' || a.attrelid::regclass || '.' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod) ||
           ' ' || a.attnotnull || ' ' || coalesce(pg_get_expr(d.adbin, d.adrelid), '')
    from pg_attribute a join pg_class c on c.oid = a.attrelid
    left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
    where c.relnamespace in (select oid from s) and c.relkind in ('r', 'v', 'p') and a.attnum > 0
      and not a.attisdropped
    union all
    select 'con ' || conrelid::regclass || ' ' || conname || ' ' || pg_get_constraintdef(oid) || ' ' || convalidated
    from pg_constraint where connamespace in (select oid from s) and conrelid <> 0
    union all
    select 'idx ' || pg_get_indexdef(indexrelid) from pg_index i join pg_class c on c.oid = i.indrelid
    where c.relnamespace in (select oid from s)
    union all
    select 'pol ' || polrelid::regclass || ' ' || polname || ' ' || polcmd::text || ' ' || polpermissive || ' ' ||
           polroles::text || ' ' || coalesce(pg_get_expr(polqual, polrelid), '') || ' ' ||
           coalesce(pg_get_expr(polwithcheck, polrelid), '')
    from pg_policy
    union all
    select 'trg ' || pg_get_triggerdef(t.oid) || ' ' || t.tgenabled::text from pg_trigger t join pg_class c on c.oid = t.tgrelid
    where not t.tgisinternal and c.relnamespace in (select oid from s)
    union all
    select 'fn ' || p.oid::regprocedure || ' ' || md5(pg_get_functiondef(p.oid)) || ' ' || coalesce(p.proacl::text, '')
    from pg_proc p where p.pronamespace in (select oid from s) and p.prokind in ('f', 'p')
    union all
    select 'pub ' || pubname || ' ' || puballtables || ' ' || pubinsert || pubupdate || pubdelete || pubtruncate
    from pg_publication
    union all
    select 'pub table ' || pubname || ' ' || schemaname || '.' || tablename from pg_publication_tables
    union all
    select 'rows ' || c.oid::regclass || ' ' ||
           (xpath('/row/n/text()', query_to_xml(format('select count(*) as n from %s', c.oid::regclass), false, true,
                                                '')))[1]::text
    from pg_class c where c.relnamespace in (select oid from s) and c.relkind = 'r'
) all_of_it order by x)"},
                                   &out);
        return ok ? out.split('\n', Qt::SkipEmptyParts) : QStringList{"(unreadable)"};
    }

private slots:
    void initTestCase() { QVERIFY2(backend.available(), qPrintable(backend.problem())); }

    void everyMigrationAppliesTwice() {
        base = std::make_unique<BaseDeMigraciones>(QStringLiteral("migraciones_"));
        QVERIFY(base->ok());
        const auto drop = qScopeGuard([&] { base.reset(); });
        const QStringList migrations = BaseDeMigraciones::archivos("migrations");
        QVERIFY(migrations.size() > 40);
        // The local stand-ins of what a hosted project provides, then the migrations: both must go through.
        QCOMPARE(base->aplicar(BaseDeMigraciones::archivos("local") + migrations), QStringList());
        const QStringList once = schema();
        QVERIFY(once.size() > 500);

        QCOMPARE(base->aplicar(migrations), QStringList());
        const QStringList twice = schema();
        QStringList changed;
        for (const QString &line : once)
            if (!twice.contains(line))
                changed << "- " + line;
        for (const QString &line : twice)
            if (!once.contains(line))
                changed << "+ " + line;
        QVERIFY2(changed.isEmpty(), qPrintable(changed.mid(0, 40).join('\n')));
    }
};

QUENZAR_TEST_MAIN(TestMigracionesDosVeces)
#include "tst_migraciones_dos_veces.moc"

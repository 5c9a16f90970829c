-- The statistics database delivered beside the program as statis.mdb.
-- The program never creates tables or the threshold and category rows: they
-- are all made here, at build time, and only where no statis.mdb exists.
-- An existing file is never remade: a schema change is a new step in
-- store/schema_migrations.cpp, which upgrades it in place, and the same
-- change here with the new version number below.

-- Readers (the history report) keep working while the monitor appends rows.
-- WAL mode is stored in the file, so every connection gets it.
PRAGMA journal_mode = WAL;

BEGIN;

CREATE TABLE DDosThreshold (
  ID INTEGER PRIMARY KEY,
  ThresholdValue INTEGER NOT NULL
);

CREATE TABLE AttackType (
  ID INTEGER PRIMARY KEY,
  AttackDescription TEXT
);

-- AttackTime holds 'YYYY-MM-DD HH:MM:SS' text, so "between" compares it as
-- time; the access layer turns #...# literals into that form.
CREATE TABLE AttackStatics (
  AttackID INTEGER,
  AttackRate INTEGER,
  PacketLength INTEGER,
  DestIP VARCHAR(15),
  DestPort INTEGER,
  AttackTime DATETIME
);

-- The history queries select a time range: with this index they read only
-- the rows of that range, however long the table has grown.
CREATE INDEX AttackStaticsByTime ON AttackStatics (AttackTime);

INSERT INTO DDosThreshold (ID, ThresholdValue) VALUES
  (1, 100), (2, 1000), (3, 10000),
  (4, 100), (5, 200), (6, 300);

INSERT INTO AttackType (ID, AttackDescription) VALUES
  (1, 'SYN攻击'),
  (2, 'ACK攻击'),
  (3, '碎片攻击'),
  (4, 'UDP攻击'),
  (5, 'ICMP攻击');

-- The schema version (kSchemaVersion in store/schema_migrations.h).
PRAGMA user_version = 1;

COMMIT;

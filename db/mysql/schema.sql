-- QYR system tables for MySQL and MariaDB. Safe to run again: tables (with
-- their indexes) are created only when missing, triggers are replaced. Column
-- names follow schema generation 303 (settings key BG=303 in the connection
-- section): usrchg, ctext, ckey, cvalue, csort, cpassword; status columns
-- are integers. Date-times are DATETIME(3), local wall time without a zone
-- (TIMESTAMP would convert by the session's zone and ends in 2038). Texts
-- are utf8mb4 with the binary collation, so that names and keys compare as
-- on SQLite and PostgreSQL: case and accents count. Long texts are LONGTEXT;
-- TEXT would cut scripts and memos at 64 KB. Every table is InnoDB, the
-- engine with transactions.
-- DDL commits at once on this server: a failure halfway leaves the tables
-- made so far, and running the script again completes them.

-- Schedule: one row per scheduled command.
CREATE TABLE IF NOT EXISTS sys_srv (
  sys_srv_id   varchar(36) NOT NULL PRIMARY KEY,
  cmd          longtext,
  timedef      varchar(250),
  dayofweek    varchar(20) DEFAULT '1234567',
  srv_name     varchar(100),
  single_next  varchar(1) DEFAULT 'N',
  status       integer DEFAULT 1,
  usrchg       varchar(40),
  datechg      datetime(3),
  progchg      varchar(40)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Run log: one row per start of a command.
CREATE TABLE IF NOT EXISTS sys_srv_log (
  sys_srv_log_id  varchar(36) NOT NULL PRIMARY KEY,
  sys_srv_id      varchar(36),
  cstart          datetime(3),
  status          integer,
  cnt_error       integer DEFAULT 0,
  cnt_warning     integer DEFAULT 0,
  cnt_ops         integer DEFAULT 0,
  srv_name        varchar(100),
  datechg         datetime(3),
  KEY sys_srv_log_srv_ix (sys_srv_id, datechg)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
-- The schedulers' sweep for open runs without a sign of life.
CREATE INDEX IF NOT EXISTS sys_srv_log_status_ix ON sys_srv_log (status, datechg);

-- Log lines of a run.
CREATE TABLE IF NOT EXISTS sys_srv_log_line (
  sys_srv_log_line_id  varchar(36) NOT NULL PRIMARY KEY,
  sys_srv_log_id       varchar(36) NOT NULL,
  typ                  varchar(1),
  logtext              varchar(250),
  lfdnr                integer,
  datechg              datetime(3),
  srv_name             varchar(100),
  KEY sys_srv_log_line_log_ix (sys_srv_log_id, lfdnr)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Commands: QYL code by name. Names are stored in lower case, since the
-- worker looks them up lower-cased.
CREATE TABLE IF NOT EXISTS sys_commands (
  sys_commands_id  varchar(36) NOT NULL PRIMARY KEY,
  name             varchar(100) NOT NULL UNIQUE CHECK (name = lower(name)),
  code             longtext,
  parent           varchar(36),
  usrchg           varchar(40),
  datechg          datetime(3),
  progchg          varchar(40)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS sys_commands_hist (
  sys_commands_id  varchar(36) NOT NULL,
  name             varchar(100),
  code             longtext,
  parent           varchar(36),
  usrchg           varchar(40),
  datechg          datetime(3),
  progchg          varchar(40),
  KEY sys_commands_hist_ix (sys_commands_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- A trigger fires for one event here: one for inserts, one for updates.
DROP TRIGGER IF EXISTS sys_commands_trig_insert;
CREATE TRIGGER sys_commands_trig_insert before insert on sys_commands for each row
insert into sys_commands_hist
  (sys_commands_id, name, code, parent, usrchg, datechg, progchg)
values
  (new.sys_commands_id, new.name, new.code, new.parent, new.usrchg, new.datechg, new.progchg);

DROP TRIGGER IF EXISTS sys_commands_trig_update;
CREATE TRIGGER sys_commands_trig_update before update on sys_commands for each row
insert into sys_commands_hist
  (sys_commands_id, name, code, parent, usrchg, datechg, progchg)
values
  (new.sys_commands_id, new.name, new.code, new.parent, new.usrchg, new.datechg, new.progchg);

-- Developer texts: a parent row holds a text under a name, child rows hold
-- variants named after an SQL dialect or a connection.
CREATE TABLE IF NOT EXISTS sys_devtext (
  sys_devtext_id  varchar(36) NOT NULL PRIMARY KEY,
  parent          varchar(36),
  name            varchar(100),
  ctext           longtext,
  usrchg          varchar(40),
  datechg         datetime(3),
  progchg         varchar(40),
  KEY sys_devtext_name_ix (name),
  KEY sys_devtext_parent_ix (parent)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Memos: one text per item and reference.
CREATE TABLE IF NOT EXISTS data_memo (
  data_memo_id  varchar(36) NOT NULL PRIMARY KEY,
  item          varchar(100),
  ref           varchar(100),
  ctext         longtext,
  usrchg        varchar(40),
  datechg       datetime(3),
  progchg       varchar(40),
  KEY data_memo_item_ix (item, ref)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS data_memo_hist (
  data_memo_id  varchar(36) NOT NULL,
  item          varchar(100),
  ref           varchar(100),
  ctext         longtext,
  usrchg        varchar(40),
  datechg       datetime(3),
  progchg       varchar(40),
  KEY data_memo_hist_ix (data_memo_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

DROP TRIGGER IF EXISTS data_memo_trig_insert;
CREATE TRIGGER data_memo_trig_insert before insert on data_memo for each row
insert into data_memo_hist
  (data_memo_id, item, ref, ctext, usrchg, datechg, progchg)
values
  (new.data_memo_id, new.item, new.ref, new.ctext, new.usrchg, new.datechg, new.progchg);

DROP TRIGGER IF EXISTS data_memo_trig_update;
CREATE TRIGGER data_memo_trig_update before update on data_memo for each row
insert into data_memo_hist
  (data_memo_id, item, ref, ctext, usrchg, datechg, progchg)
values
  (new.data_memo_id, new.item, new.ref, new.ctext, new.usrchg, new.datechg, new.progchg);

-- Map views: the rectangle and scroll position of a map per user and map definition.
CREATE TABLE IF NOT EXISTS sys_map_rect (
  user_user_id  varchar(40) NOT NULL,
  cdefinition   varchar(100) NOT NULL,
  cleft         double,
  cright        double,
  ctop          double,
  cbottom       double,
  ahorzval      double,
  ahorzvp       double,
  avertval      double,
  avertvp       double,
  stretch       double
);
CREATE INDEX IF NOT EXISTS sys_map_rect_ix ON sys_map_rect (user_user_id, cdefinition);

-- Special lists: the SQL text of a named list.
CREATE TABLE IF NOT EXISTS data_special (
  data_special_id  varchar(36) NOT NULL PRIMARY KEY,
  name             varchar(100) NOT NULL UNIQUE,
  code             longtext,
  usrchg           varchar(40),
  datechg          datetime(3),
  progchg          varchar(40)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Lookup lists and their items.
CREATE TABLE IF NOT EXISTS data_list (
  data_list_id  varchar(36) NOT NULL PRIMARY KEY,
  name          varchar(100) NOT NULL UNIQUE,
  usrchg        varchar(40),
  datechg       datetime(3),
  progchg       varchar(40)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS data_list_item (
  data_list_item_id  varchar(36) NOT NULL PRIMARY KEY,
  data_list_id       varchar(36) NOT NULL,
  ckey               varchar(100),
  cvalue             varchar(250),
  csort              integer DEFAULT 0,
  status             integer DEFAULT 1,
  usrchg             varchar(40),
  datechg            datetime(3),
  progchg            varchar(40),
  KEY data_list_item_list_ix (data_list_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Users, groups and memberships. A group lies below another when its path
-- begins with the other's path.
CREATE TABLE IF NOT EXISTS user_user (
  user_user_id  varchar(36) NOT NULL PRIMARY KEY,
  shortname     varchar(40),
  firstname     varchar(100),
  lastname      varchar(100),
  userid        varchar(40),
  tel           varchar(40),
  email         varchar(250),
  login         varchar(100),
  cpassword     varchar(250),
  status        integer DEFAULT 1,
  usrchg        varchar(40),
  datechg       datetime(3),
  progchg       varchar(40),
  KEY user_user_login_ix (login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS user_group (
  user_group_id  varchar(36) NOT NULL PRIMARY KEY,
  name           varchar(100),
  path           varchar(250),
  status         integer DEFAULT 1,
  usrchg         varchar(40),
  datechg        datetime(3),
  progchg        varchar(40)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS user_user2group (
  user_user2group_id  varchar(36) NOT NULL PRIMARY KEY,
  user_user_id        varchar(36) NOT NULL,
  user_group_id       varchar(36) NOT NULL,
  status              integer DEFAULT 1,
  usrchg              varchar(40),
  datechg             datetime(3),
  progchg             varchar(40),
  KEY user_user2group_user_ix (user_user_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- The client's category menu: categories, their items (each with a
-- command) and the groups an item is assigned to. A user sees an item when
-- one of the user's groups lies at or below an assigned group.
CREATE TABLE IF NOT EXISTS menu_category (
  menu_category_id  varchar(36) NOT NULL PRIMARY KEY,
  name              varchar(100),
  csort             integer DEFAULT 0,
  status            integer DEFAULT 1,
  usrchg            varchar(40),
  datechg           datetime(3),
  progchg           varchar(40)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS menu_item (
  menu_item_id      varchar(36) NOT NULL PRIMARY KEY,
  menu_category_id  varchar(36) NOT NULL,
  name              varchar(100),
  command           varchar(250),
  csort             integer DEFAULT 0,
  status            integer DEFAULT 1,
  usrchg            varchar(40),
  datechg           datetime(3),
  progchg           varchar(40),
  KEY menu_item_category_ix (menu_category_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS menu_item2group (
  menu_item2group_id  varchar(36) NOT NULL PRIMARY KEY,
  menu_item_id        varchar(36) NOT NULL,
  user_group_id       varchar(36) NOT NULL,
  status              integer DEFAULT 1,
  usrchg              varchar(40),
  datechg             datetime(3),
  progchg             varchar(40),
  KEY menu_item2group_item_ix (menu_item_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Translations: languages, words and their translations; list items have
-- their own translations.
CREATE TABLE IF NOT EXISTS translate_language (
  translate_language_id  varchar(36) NOT NULL PRIMARY KEY,
  name                   varchar(100) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- A word is stored once, whatever its letter case, so that repeated runs
-- that meet an unknown word insert it only once. MariaDB indexes no
-- expression, so the lower-cased word is a stored column of its own.
CREATE TABLE IF NOT EXISTS translate_word (
  translate_word_id  varchar(36) NOT NULL PRIMARY KEY,
  word               varchar(250) NOT NULL,
  datechg            datetime(3),
  word_lower         varchar(250) AS (lower(word)) STORED,
  KEY translate_word_word_ix (word),
  UNIQUE KEY translate_word_lower_ux (word_lower)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS translate_translation (
  translate_word_id      varchar(36) NOT NULL,
  translate_language_id  varchar(36) NOT NULL,
  translation            varchar(250),
  PRIMARY KEY (translate_word_id, translate_language_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS translate_list_item (
  data_list_item_id      varchar(36) NOT NULL,
  translate_language_id  varchar(36) NOT NULL,
  cvalue                 varchar(250),
  PRIMARY KEY (data_list_item_id, translate_language_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- The items of a lookup list in the current language: the program has this
-- statement built in for SQLite and PostgreSQL only and reads it from here
-- on other databases. Kept when present, so a changed text stays.
INSERT IGNORE INTO sys_devtext (sys_devtext_id, parent, name, ctext, progchg) VALUES (
  '00000000-0000-0000-0000-lookup202', NULL, '_system_lookup_202',
  'select i.ckey, ifnull(t.cvalue, ifnull(t2.cvalue, i.cvalue)) as cvalue from data_list l
inner join data_list_item i on i.data_list_id = l.data_list_id and i.status < 7
left outer join translate_list_item t on t.data_list_item_id = i.data_list_item_id and t.translate_language_id = :klangid
left outer join translate_list_item t2 on t2.data_list_item_id = i.data_list_item_id and t2.translate_language_id = :klangid2
where l.name = :kname order by i.csort, i.ckey',
  'schema');

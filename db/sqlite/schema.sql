-- QYR system tables for SQLite. Safe to run again: every object is created
-- only when it is missing. Column names follow schema generation 303
-- (settings key BG=303 in the connection section): usrchg, ctext, ckey,
-- cvalue, csort, cpassword; status columns are integers.

-- Schedule: one row per scheduled command.
CREATE TABLE IF NOT EXISTS sys_srv (
  sys_srv_id   varchar(36) NOT NULL PRIMARY KEY,
  cmd          text,
  timedef      varchar(250),
  dayofweek    varchar(20) DEFAULT '1234567',
  srv_name     varchar(100),
  single_next  varchar(1) DEFAULT 'N',
  status       integer DEFAULT 1,
  usrchg       varchar(40),
  datechg      timestamp,
  progchg      varchar(40)
);

-- Run log: one row per start of a command.
CREATE TABLE IF NOT EXISTS sys_srv_log (
  sys_srv_log_id  varchar(36) NOT NULL PRIMARY KEY,
  sys_srv_id      varchar(36),
  cstart          timestamp,
  status          integer,
  cnt_error       integer DEFAULT 0,
  cnt_warning     integer DEFAULT 0,
  cnt_ops         integer DEFAULT 0,
  srv_name        varchar(100),
  datechg         timestamp
);
CREATE INDEX IF NOT EXISTS sys_srv_log_srv_ix ON sys_srv_log (sys_srv_id, datechg);
-- The schedulers' sweep for open runs without a sign of life.
CREATE INDEX IF NOT EXISTS sys_srv_log_status_ix ON sys_srv_log (status, datechg);

-- Log lines of a run.
CREATE TABLE IF NOT EXISTS sys_srv_log_line (
  sys_srv_log_line_id  varchar(36) NOT NULL PRIMARY KEY,
  sys_srv_log_id       varchar(36) NOT NULL,
  typ                  varchar(1),
  logtext              varchar(250),
  lfdnr                integer,
  datechg              timestamp,
  srv_name             varchar(100)
);
CREATE INDEX IF NOT EXISTS sys_srv_log_line_log_ix ON sys_srv_log_line (sys_srv_log_id, lfdnr);

-- Commands: QYL code by name. Names are stored in lower case, since the
-- worker looks them up lower-cased.
CREATE TABLE IF NOT EXISTS sys_commands (
  sys_commands_id  varchar(36) NOT NULL PRIMARY KEY,
  name             varchar(100) NOT NULL UNIQUE CHECK (name = lower(name)),
  code             text,
  parent           varchar(36),
  usrchg           varchar(40),
  datechg          timestamp,
  progchg          varchar(40)
);

CREATE TABLE IF NOT EXISTS sys_commands_hist (
  sys_commands_id  varchar(36) NOT NULL,
  name             varchar(100),
  code             text,
  parent           varchar(36),
  usrchg           varchar(40),
  datechg          timestamp,
  progchg          varchar(40)
);
CREATE INDEX IF NOT EXISTS sys_commands_hist_ix ON sys_commands_hist (sys_commands_id);

CREATE TRIGGER IF NOT EXISTS sys_commands_trig_insert
  before insert
  on sys_commands
begin
insert into sys_commands_hist
  (sys_commands_id, name, code, parent, usrchg, datechg, progchg)
values
  (new.sys_commands_id, new.name, new.code, new.parent, new.usrchg, new.datechg, new.progchg);
end;

CREATE TRIGGER IF NOT EXISTS sys_commands_trig_update
  before update of datechg
  on sys_commands
begin
insert into sys_commands_hist
  (sys_commands_id, name, code, parent, usrchg, datechg, progchg)
values
  (new.sys_commands_id, new.name, new.code, new.parent, new.usrchg, new.datechg, new.progchg);
end;

-- Developer texts: a parent row holds a text under a name, child rows hold
-- variants named after an SQL dialect or a connection.
CREATE TABLE IF NOT EXISTS sys_devtext (
  sys_devtext_id  varchar(36) NOT NULL PRIMARY KEY,
  parent          varchar(36),
  name            varchar(100),
  ctext           text,
  usrchg          varchar(40),
  datechg         timestamp,
  progchg         varchar(40)
);
CREATE INDEX IF NOT EXISTS sys_devtext_name_ix ON sys_devtext (name);
CREATE INDEX IF NOT EXISTS sys_devtext_parent_ix ON sys_devtext (parent);

-- Memos: one text per item and reference.
CREATE TABLE IF NOT EXISTS data_memo (
  data_memo_id  varchar(36) NOT NULL PRIMARY KEY,
  item          varchar(100),
  ref           varchar(100),
  ctext         text,
  usrchg        varchar(40),
  datechg       timestamp,
  progchg       varchar(40)
);
CREATE INDEX IF NOT EXISTS data_memo_item_ix ON data_memo (item, ref);

CREATE TABLE IF NOT EXISTS data_memo_hist (
  data_memo_id  varchar(36) NOT NULL,
  item          varchar(100),
  ref           varchar(100),
  ctext         text,
  usrchg        varchar(40),
  datechg       timestamp,
  progchg       varchar(40)
);
CREATE INDEX IF NOT EXISTS data_memo_hist_ix ON data_memo_hist (data_memo_id);

CREATE TRIGGER IF NOT EXISTS data_memo_trig_insert
  before insert
  on data_memo
begin
insert into data_memo_hist
  (data_memo_id, item, ref, ctext, usrchg, datechg, progchg)
values
  (new.data_memo_id, new.item, new.ref, new.ctext, new.usrchg, new.datechg, new.progchg);
end;

CREATE TRIGGER IF NOT EXISTS data_memo_trig_update
  before update of datechg
  on data_memo
begin
insert into data_memo_hist
  (data_memo_id, item, ref, ctext, usrchg, datechg, progchg)
values
  (new.data_memo_id, new.item, new.ref, new.ctext, new.usrchg, new.datechg, new.progchg);
end;

-- Map views: the rectangle and scroll position of a map per user and map definition.
CREATE TABLE IF NOT EXISTS sys_map_rect (
  user_user_id  varchar(40) NOT NULL,
  cdefinition   varchar(100) NOT NULL,
  cleft         float,
  cright        float,
  ctop          float,
  cbottom       float,
  ahorzval      float,
  ahorzvp       float,
  avertval      float,
  avertvp       float,
  stretch       float
);
CREATE INDEX IF NOT EXISTS sys_map_rect_ix ON sys_map_rect (user_user_id, cdefinition);

-- Special lists: the SQL text of a named list.
CREATE TABLE IF NOT EXISTS data_special (
  data_special_id  varchar(36) NOT NULL PRIMARY KEY,
  name             varchar(100) NOT NULL UNIQUE,
  code             text,
  usrchg           varchar(40),
  datechg          timestamp,
  progchg          varchar(40)
);

-- Lookup lists and their items.
CREATE TABLE IF NOT EXISTS data_list (
  data_list_id  varchar(36) NOT NULL PRIMARY KEY,
  name          varchar(100) NOT NULL UNIQUE,
  usrchg        varchar(40),
  datechg       timestamp,
  progchg       varchar(40)
);

CREATE TABLE IF NOT EXISTS data_list_item (
  data_list_item_id  varchar(36) NOT NULL PRIMARY KEY,
  data_list_id       varchar(36) NOT NULL,
  ckey               varchar(100),
  cvalue             varchar(250),
  csort              integer DEFAULT 0,
  status             integer DEFAULT 1,
  usrchg             varchar(40),
  datechg            timestamp,
  progchg            varchar(40)
);
CREATE INDEX IF NOT EXISTS data_list_item_list_ix ON data_list_item (data_list_id);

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
  datechg       timestamp,
  progchg       varchar(40)
);
CREATE INDEX IF NOT EXISTS user_user_login_ix ON user_user (login);

CREATE TABLE IF NOT EXISTS user_group (
  user_group_id  varchar(36) NOT NULL PRIMARY KEY,
  name           varchar(100),
  path           varchar(250),
  status         integer DEFAULT 1,
  usrchg         varchar(40),
  datechg        timestamp,
  progchg        varchar(40)
);

CREATE TABLE IF NOT EXISTS user_user2group (
  user_user2group_id  varchar(36) NOT NULL PRIMARY KEY,
  user_user_id        varchar(36) NOT NULL,
  user_group_id       varchar(36) NOT NULL,
  status              integer DEFAULT 1,
  usrchg              varchar(40),
  datechg             timestamp,
  progchg             varchar(40)
);
CREATE INDEX IF NOT EXISTS user_user2group_user_ix ON user_user2group (user_user_id);

-- The client's category menu: categories, their items (each with a
-- command) and the groups an item is assigned to. A user sees an item when
-- one of the user's groups lies at or below an assigned group.
CREATE TABLE IF NOT EXISTS menu_category (
  menu_category_id  varchar(36) NOT NULL PRIMARY KEY,
  name              varchar(100),
  csort             integer DEFAULT 0,
  status            integer DEFAULT 1,
  usrchg            varchar(40),
  datechg           timestamp,
  progchg           varchar(40)
);

CREATE TABLE IF NOT EXISTS menu_item (
  menu_item_id      varchar(36) NOT NULL PRIMARY KEY,
  menu_category_id  varchar(36) NOT NULL,
  name              varchar(100),
  command           varchar(250),
  csort             integer DEFAULT 0,
  status            integer DEFAULT 1,
  usrchg            varchar(40),
  datechg           timestamp,
  progchg           varchar(40)
);

CREATE TABLE IF NOT EXISTS menu_item2group (
  menu_item2group_id  varchar(36) NOT NULL PRIMARY KEY,
  menu_item_id        varchar(36) NOT NULL,
  user_group_id       varchar(36) NOT NULL,
  status              integer DEFAULT 1,
  usrchg              varchar(40),
  datechg             timestamp,
  progchg             varchar(40)
);
CREATE INDEX IF NOT EXISTS menu_item_category_ix ON menu_item (menu_category_id);
CREATE INDEX IF NOT EXISTS menu_item2group_item_ix ON menu_item2group (menu_item_id);

-- Translations: languages, words and their translations; list items have
-- their own translations.
CREATE TABLE IF NOT EXISTS translate_language (
  translate_language_id  varchar(36) NOT NULL PRIMARY KEY,
  name                   varchar(100) NOT NULL
);

CREATE TABLE IF NOT EXISTS translate_word (
  translate_word_id  varchar(36) NOT NULL PRIMARY KEY,
  word               varchar(250) NOT NULL,
  datechg            timestamp
);
CREATE INDEX IF NOT EXISTS translate_word_word_ix ON translate_word (word);
-- A word is stored once, whatever its letter case, so that repeated runs
-- that meet an unknown word insert it only once.
CREATE UNIQUE INDEX IF NOT EXISTS translate_word_lower_ux ON translate_word (lower(word));

CREATE TABLE IF NOT EXISTS translate_translation (
  translate_word_id      varchar(36) NOT NULL,
  translate_language_id  varchar(36) NOT NULL,
  translation            varchar(250),
  PRIMARY KEY (translate_word_id, translate_language_id)
);

CREATE TABLE IF NOT EXISTS translate_list_item (
  data_list_item_id      varchar(36) NOT NULL,
  translate_language_id  varchar(36) NOT NULL,
  cvalue                 varchar(250),
  PRIMARY KEY (data_list_item_id, translate_language_id)
);

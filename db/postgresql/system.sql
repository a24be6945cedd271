-- Additions to schema.sql for the system tables. Safe to run again.

-- A word is stored once, whatever its letter case, so that repeated runs
-- that meet an unknown word insert it only once.
CREATE UNIQUE INDEX IF NOT EXISTS translate_word_lower_ux ON translate_word (lower(word));

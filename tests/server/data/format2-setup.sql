-- The compliance database as the former program (format 2) set it up: the script its
-- mvadmin server init ran, kept for the upgrade's test.
DO $roles$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'merovan_owner') THEN CREATE ROLE merovan_owner NOLOGIN; END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'merovan_analyst') THEN CREATE ROLE merovan_analyst NOLOGIN; END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'merovan_keeper') THEN CREATE ROLE merovan_keeper NOLOGIN; END IF;
END $roles$;
CREATE SCHEMA merovan AUTHORIZATION merovan_owner;
CREATE SCHEMA merovan_seal AUTHORIZATION merovan_keeper;
REVOKE ALL ON SCHEMA merovan, merovan_seal FROM PUBLIC;
GRANT USAGE ON SCHEMA merovan TO merovan_analyst;
GRANT USAGE ON SCHEMA merovan_seal TO merovan_owner, merovan_analyst;
CREATE TABLE merovan_seal.seals (table_name text NOT NULL, seq bigint NOT NULL, hash text NOT NULL,
  sealed_by text NOT NULL, by_analyst boolean NOT NULL, PRIMARY KEY (table_name, seq));
ALTER TABLE merovan_seal.seals OWNER TO merovan_keeper;
REVOKE ALL ON merovan_seal.seals FROM PUBLIC;
GRANT SELECT ON merovan_seal.seals TO merovan_owner, merovan_analyst;
CREATE FUNCTION merovan_seal.seal(t text, n bigint, h text) RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  INSERT INTO merovan_seal.seals (table_name, seq, hash, sealed_by, by_analyst) VALUES (t, n, h,
    session_user, EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = session_user
      AND NOT r.rolsuper AND pg_catalog.pg_has_role(session_user, 'merovan_analyst', 'MEMBER')
      AND NOT pg_catalog.pg_has_role(session_user, 'merovan_owner', 'MEMBER')));
END $$;
ALTER FUNCTION merovan_seal.seal(text, bigint, text) OWNER TO merovan_keeper;
REVOKE ALL ON FUNCTION merovan_seal.seal(text, bigint, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION merovan_seal.seal(text, bigint, text) TO merovan_owner;
GRANT USAGE ON SCHEMA merovan_crypto TO merovan_owner;
SET ROLE merovan_owner;
CREATE FUNCTION merovan.h_b(v text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT
SET search_path = pg_catalog AS
$$ SELECT int4send(octet_length(convert_to(v, 'UTF8'))) || convert_to(v, 'UTF8') $$;
CREATE FUNCTION merovan.h_t(v text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT
SET search_path = pg_catalog AS $$ SELECT '\x54'::bytea || merovan.h_b(v) $$;
CREATE FUNCTION merovan.h_i(v bigint) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT
SET search_path = pg_catalog AS $$ SELECT '\x49'::bytea || int8send(v) $$;
CREATE FUNCTION merovan.h_r(v double precision) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT
SET search_path = pg_catalog AS
$$ SELECT '\x52'::bytea || float8send(CASE WHEN v = 0 THEN 0::double precision ELSE v END) $$;
CREATE FUNCTION merovan.h_head(t text, seq bigint, utc text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT
SET search_path = pg_catalog AS
$$ SELECT merovan.h_b('merovan-server-row/1') || merovan.h_b(t) || int8send(seq) || merovan.h_b(utc) $$;
CREATE FUNCTION merovan.refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'audit records cannot be changed or deleted (%)', TG_TABLE_NAME USING ERRCODE = '42501';
END $$;
CREATE TABLE merovan.meta (key text PRIMARY KEY, value text NOT NULL);
CREATE TRIGGER meta_no_change BEFORE UPDATE OR DELETE ON merovan.meta FOR EACH ROW EXECUTE FUNCTION merovan.refuse_change();
CREATE TRIGGER meta_no_truncate BEFORE TRUNCATE ON merovan.meta FOR EACH STATEMENT EXECUTE FUNCTION merovan.refuse_change();
CREATE TABLE merovan.writer (id integer PRIMARY KEY CHECK (id = 1), xact xid8, utc_time text,
  commit_seq bigint);
INSERT INTO merovan.writer (id) VALUES (1);
CREATE TABLE merovan.sessions (seq bigint PRIMARY KEY, utc_time text NOT NULL, computer text NOT NULL, user_name text NOT NULL, full_name text NOT NULL, application text NOT NULL, text1 text NOT NULL, text2 text NOT NULL, text3 text NOT NULL, text4 text NOT NULL, device text NOT NULL, process_id bigint NOT NULL, prev_hash text NOT NULL, hash text NOT NULL);
CREATE TRIGGER sessions_no_change BEFORE UPDATE OR DELETE ON merovan.sessions FOR EACH ROW EXECUTE FUNCTION merovan.refuse_change();
CREATE TRIGGER sessions_no_truncate BEFORE TRUNCATE ON merovan.sessions FOR EACH STATEMENT EXECUTE FUNCTION merovan.refuse_change();
CREATE TABLE merovan.commits (seq bigint PRIMARY KEY, utc_time text NOT NULL, session_seq bigint NOT NULL, kind text NOT NULL, file_name text NOT NULL, folder text NOT NULL, history_count bigint NOT NULL, event_count bigint NOT NULL, file_tracking_count bigint NOT NULL, prior_head text NOT NULL, batch_id text NOT NULL, prev_hash text NOT NULL, hash text NOT NULL);
CREATE TRIGGER commits_no_change BEFORE UPDATE OR DELETE ON merovan.commits FOR EACH ROW EXECUTE FUNCTION merovan.refuse_change();
CREATE TRIGGER commits_no_truncate BEFORE TRUNCATE ON merovan.commits FOR EACH STATEMENT EXECUTE FUNCTION merovan.refuse_change();
CREATE TABLE merovan.history (seq bigint PRIMARY KEY, utc_time text NOT NULL, session_seq bigint NOT NULL, commit_seq bigint NOT NULL, record_time double precision NOT NULL, computer text NOT NULL, user_name text NOT NULL, full_name text NOT NULL, application text NOT NULL, data_set text NOT NULL, first_row text NOT NULL, last_row text NOT NULL, action text NOT NULL, item text NOT NULL, old_value text NOT NULL, new_value text NOT NULL, file_name text NOT NULL, component text NOT NULL, extra1 text NOT NULL, extra2 text NOT NULL, extra3 text NOT NULL, prev_hash text NOT NULL, hash text NOT NULL);
CREATE TRIGGER history_no_change BEFORE UPDATE OR DELETE ON merovan.history FOR EACH ROW EXECUTE FUNCTION merovan.refuse_change();
CREATE TRIGGER history_no_truncate BEFORE TRUNCATE ON merovan.history FOR EACH STATEMENT EXECUTE FUNCTION merovan.refuse_change();
CREATE TABLE merovan.events (seq bigint PRIMARY KEY, utc_time text NOT NULL, session_seq bigint NOT NULL, commit_seq bigint NOT NULL, event_type bigint NOT NULL, record_time double precision NOT NULL, computer text NOT NULL, user_name text NOT NULL, full_name text NOT NULL, application text NOT NULL, data_set text NOT NULL, extra1 text NOT NULL, event text NOT NULL, extra2 text NOT NULL, detail text NOT NULL, prev_hash text NOT NULL, hash text NOT NULL);
CREATE TRIGGER events_no_change BEFORE UPDATE OR DELETE ON merovan.events FOR EACH ROW EXECUTE FUNCTION merovan.refuse_change();
CREATE TRIGGER events_no_truncate BEFORE TRUNCATE ON merovan.events FOR EACH STATEMENT EXECUTE FUNCTION merovan.refuse_change();
CREATE TABLE merovan.file_tracking (seq bigint PRIMARY KEY, utc_time text NOT NULL, session_seq bigint NOT NULL, commit_seq bigint NOT NULL, record_time double precision NOT NULL, computer text NOT NULL, user_name text NOT NULL, full_name text NOT NULL, application text NOT NULL, data_set text NOT NULL, tracking_action bigint NOT NULL, file_name text NOT NULL, folder text NOT NULL, prev_hash text NOT NULL, hash text NOT NULL);
CREATE TRIGGER file_tracking_no_change BEFORE UPDATE OR DELETE ON merovan.file_tracking FOR EACH ROW EXECUTE FUNCTION merovan.refuse_change();
CREATE TRIGGER file_tracking_no_truncate BEFORE TRUNCATE ON merovan.file_tracking FOR EACH STATEMENT EXECUTE FUNCTION merovan.refuse_change();
CREATE TABLE merovan.data_sets (seq bigint PRIMARY KEY, utc_time text NOT NULL, name text NOT NULL, description text NOT NULL, created_by text NOT NULL, prev_hash text NOT NULL, hash text NOT NULL);
CREATE TRIGGER data_sets_no_change BEFORE UPDATE OR DELETE ON merovan.data_sets FOR EACH ROW EXECUTE FUNCTION merovan.refuse_change();
CREATE TRIGGER data_sets_no_truncate BEFORE TRUNCATE ON merovan.data_sets FOR EACH STATEMENT EXECUTE FUNCTION merovan.refuse_change();
CREATE INDEX history_commit ON merovan.history (commit_seq);
CREATE INDEX events_commit ON merovan.events (commit_seq);
CREATE INDEX file_tracking_commit ON merovan.file_tracking (commit_seq);
CREATE UNIQUE INDEX data_sets_name ON merovan.data_sets (lower(name));
CREATE UNIQUE INDEX commits_batch ON merovan.commits (batch_id) WHERE batch_id <> '';
CREATE FUNCTION merovan.writer_state() RETURNS merovan.writer LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  w merovan.writer;
  now_text text;
BEGIN
  SELECT * INTO w FROM merovan.writer WHERE id = 1 FOR UPDATE;
  IF w.xact IS DISTINCT FROM pg_current_xact_id() THEN
    now_text := to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
    w.utc_time := greatest(now_text COLLATE "C", coalesce(w.utc_time, '') COLLATE "C");
    w.xact := pg_current_xact_id();
    SELECT coalesce(max(c.seq), 0) + 1 INTO w.commit_seq FROM merovan.commits c;
    UPDATE merovan.writer SET xact = w.xact, utc_time = w.utc_time, commit_seq = w.commit_seq WHERE id = 1;
  END IF;
  RETURN w;
END $$;
CREATE FUNCTION merovan.batch_written(id text) RETURNS boolean LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM merovan.writer_state();
  RETURN EXISTS (SELECT 1 FROM merovan.commits c WHERE c.batch_id = id);
END $$;
CREATE FUNCTION merovan.require_commit() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM 1 FROM merovan.commits c WHERE c.seq = NEW.commit_seq;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'records of % were written without their commit', TG_TABLE_NAME USING ERRCODE = '42501';
  END IF;
  RETURN NULL;
END $$;
CREATE FUNCTION merovan.append_sessions() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $body$
DECLARE
  w merovan.writer;
  last_seq bigint;
  last_hash text;
BEGIN
  IF NEW.seq IS NOT NULL OR NEW.utc_time IS NOT NULL OR NEW.prev_hash IS NOT NULL OR NEW.hash IS NOT NULL THEN
    RAISE EXCEPTION 'the server numbers, times and chains the rows of sessions: a client gives none of seq, utc_time, prev_hash, hash'
      USING ERRCODE = '42501';
  END IF;
  IF NEW.user_name IS DISTINCT FROM session_user::text THEN
    RAISE EXCEPTION 'a record of "%" cannot be written by "%"', NEW.user_name, session_user
      USING ERRCODE = '42501';
  END IF;
  w := merovan.writer_state();
  SELECT r.seq, r.hash INTO last_seq, last_hash FROM merovan.sessions r ORDER BY r.seq DESC LIMIT 1;
  NEW.seq := coalesce(last_seq, 0) + 1;
  NEW.utc_time := w.utc_time;
  NEW.prev_hash := coalesce(last_hash, repeat('0', 64));
  NEW.hash := encode(sha256(merovan.h_head('sessions', NEW.seq, NEW.utc_time) || merovan.h_t(NEW.computer) || merovan.h_t(NEW.user_name) || merovan.h_t(NEW.full_name) || merovan.h_t(NEW.application) || merovan.h_t(NEW.text1) || merovan.h_t(NEW.text2) || merovan.h_t(NEW.text3) || merovan.h_t(NEW.text4) || merovan.h_t(NEW.device) || merovan.h_i(NEW.process_id) || merovan.h_b(NEW.prev_hash)), 'hex');
  PERFORM merovan_seal.seal('sessions', NEW.seq, NEW.hash);
  RETURN NEW;
END
$body$;
CREATE TRIGGER sessions_append BEFORE INSERT ON merovan.sessions FOR EACH ROW EXECUTE FUNCTION merovan.append_sessions();
CREATE FUNCTION merovan.append_commits() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $body$
DECLARE
  w merovan.writer;
  last_seq bigint;
  last_hash text;
BEGIN
  IF NEW.seq IS NOT NULL OR NEW.utc_time IS NOT NULL OR NEW.prev_hash IS NOT NULL OR NEW.hash IS NOT NULL OR NEW.history_count IS NOT NULL OR NEW.event_count IS NOT NULL OR NEW.file_tracking_count IS NOT NULL THEN
    RAISE EXCEPTION 'the server numbers, times and chains the rows of commits: a client gives none of seq, utc_time, prev_hash, hash, history_count, event_count, file_tracking_count'
      USING ERRCODE = '42501';
  END IF;
  w := merovan.writer_state();
  PERFORM 1 FROM merovan.sessions s WHERE s.seq = NEW.session_seq AND s.user_name = session_user::text;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'session % is not a session of "%"', NEW.session_seq, session_user
      USING ERRCODE = '42501';
  END IF;
  NEW.history_count := (SELECT count(*) FROM merovan.history r WHERE r.commit_seq = w.commit_seq);
  NEW.event_count := (SELECT count(*) FROM merovan.events r WHERE r.commit_seq = w.commit_seq);
  NEW.file_tracking_count := (SELECT count(*) FROM merovan.file_tracking r WHERE r.commit_seq = w.commit_seq);
  SELECT r.seq, r.hash INTO last_seq, last_hash FROM merovan.commits r ORDER BY r.seq DESC LIMIT 1;
  NEW.seq := coalesce(last_seq, 0) + 1;
  NEW.utc_time := w.utc_time;
  NEW.prev_hash := coalesce(last_hash, repeat('0', 64));
  NEW.hash := encode(sha256(merovan.h_head('commits', NEW.seq, NEW.utc_time) || merovan.h_i(NEW.session_seq) || merovan.h_t(NEW.kind) || merovan.h_t(NEW.file_name) || merovan.h_t(NEW.folder) || merovan.h_i(NEW.history_count) || merovan.h_i(NEW.event_count) || merovan.h_i(NEW.file_tracking_count) || merovan.h_t(NEW.prior_head) || merovan.h_t(NEW.batch_id) || merovan.h_b(NEW.prev_hash)), 'hex');
  IF NEW.seq <> w.commit_seq THEN
    RAISE EXCEPTION 'commit % out of order (% expected)', NEW.seq, w.commit_seq;
  END IF;
  UPDATE merovan.writer SET commit_seq = NEW.seq + 1 WHERE id = 1;
  PERFORM merovan_seal.seal('commits', NEW.seq, NEW.hash);
  RETURN NEW;
END
$body$;
CREATE TRIGGER commits_append BEFORE INSERT ON merovan.commits FOR EACH ROW EXECUTE FUNCTION merovan.append_commits();
CREATE FUNCTION merovan.append_history() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $body$
DECLARE
  w merovan.writer;
  last_seq bigint;
  last_hash text;
BEGIN
  IF NEW.seq IS NOT NULL OR NEW.utc_time IS NOT NULL OR NEW.prev_hash IS NOT NULL OR NEW.hash IS NOT NULL OR NEW.commit_seq IS NOT NULL THEN
    RAISE EXCEPTION 'the server numbers, times and chains the rows of history: a client gives none of seq, utc_time, prev_hash, hash, commit_seq'
      USING ERRCODE = '42501';
  END IF;
  IF NEW.user_name IS DISTINCT FROM session_user::text THEN
    RAISE EXCEPTION 'a record of "%" cannot be written by "%"', NEW.user_name, session_user
      USING ERRCODE = '42501';
  END IF;
  w := merovan.writer_state();
  PERFORM 1 FROM merovan.sessions s WHERE s.seq = NEW.session_seq AND s.user_name = session_user::text;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'session % is not a session of "%"', NEW.session_seq, session_user
      USING ERRCODE = '42501';
  END IF;
  NEW.commit_seq := w.commit_seq;
  SELECT r.seq, r.hash INTO last_seq, last_hash FROM merovan.history r ORDER BY r.seq DESC LIMIT 1;
  NEW.seq := coalesce(last_seq, 0) + 1;
  NEW.utc_time := w.utc_time;
  NEW.prev_hash := coalesce(last_hash, repeat('0', 64));
  NEW.hash := encode(sha256(merovan.h_head('history', NEW.seq, NEW.utc_time) || merovan.h_i(NEW.session_seq) || merovan.h_i(NEW.commit_seq) || merovan.h_r(NEW.record_time) || merovan.h_t(NEW.computer) || merovan.h_t(NEW.user_name) || merovan.h_t(NEW.full_name) || merovan.h_t(NEW.application) || merovan.h_t(NEW.data_set) || merovan.h_t(NEW.first_row) || merovan.h_t(NEW.last_row) || merovan.h_t(NEW.action) || merovan.h_t(NEW.item) || merovan.h_t(NEW.old_value) || merovan.h_t(NEW.new_value) || merovan.h_t(NEW.file_name) || merovan.h_t(NEW.component) || merovan.h_t(NEW.extra1) || merovan.h_t(NEW.extra2) || merovan.h_t(NEW.extra3) || merovan.h_b(NEW.prev_hash)), 'hex');
  PERFORM merovan_seal.seal('history', NEW.seq, NEW.hash);
  RETURN NEW;
END
$body$;
CREATE TRIGGER history_append BEFORE INSERT ON merovan.history FOR EACH ROW EXECUTE FUNCTION merovan.append_history();
CREATE CONSTRAINT TRIGGER history_in_a_commit AFTER INSERT ON merovan.history DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION merovan.require_commit();
CREATE FUNCTION merovan.append_events() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $body$
DECLARE
  w merovan.writer;
  last_seq bigint;
  last_hash text;
BEGIN
  IF NEW.seq IS NOT NULL OR NEW.utc_time IS NOT NULL OR NEW.prev_hash IS NOT NULL OR NEW.hash IS NOT NULL OR NEW.commit_seq IS NOT NULL THEN
    RAISE EXCEPTION 'the server numbers, times and chains the rows of events: a client gives none of seq, utc_time, prev_hash, hash, commit_seq'
      USING ERRCODE = '42501';
  END IF;
  IF NEW.user_name IS DISTINCT FROM session_user::text THEN
    RAISE EXCEPTION 'a record of "%" cannot be written by "%"', NEW.user_name, session_user
      USING ERRCODE = '42501';
  END IF;
  w := merovan.writer_state();
  PERFORM 1 FROM merovan.sessions s WHERE s.seq = NEW.session_seq AND s.user_name = session_user::text;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'session % is not a session of "%"', NEW.session_seq, session_user
      USING ERRCODE = '42501';
  END IF;
  NEW.commit_seq := w.commit_seq;
  SELECT r.seq, r.hash INTO last_seq, last_hash FROM merovan.events r ORDER BY r.seq DESC LIMIT 1;
  NEW.seq := coalesce(last_seq, 0) + 1;
  NEW.utc_time := w.utc_time;
  NEW.prev_hash := coalesce(last_hash, repeat('0', 64));
  NEW.hash := encode(sha256(merovan.h_head('events', NEW.seq, NEW.utc_time) || merovan.h_i(NEW.session_seq) || merovan.h_i(NEW.commit_seq) || merovan.h_i(NEW.event_type) || merovan.h_r(NEW.record_time) || merovan.h_t(NEW.computer) || merovan.h_t(NEW.user_name) || merovan.h_t(NEW.full_name) || merovan.h_t(NEW.application) || merovan.h_t(NEW.data_set) || merovan.h_t(NEW.extra1) || merovan.h_t(NEW.event) || merovan.h_t(NEW.extra2) || merovan.h_t(NEW.detail) || merovan.h_b(NEW.prev_hash)), 'hex');
  PERFORM merovan_seal.seal('events', NEW.seq, NEW.hash);
  RETURN NEW;
END
$body$;
CREATE TRIGGER events_append BEFORE INSERT ON merovan.events FOR EACH ROW EXECUTE FUNCTION merovan.append_events();
CREATE CONSTRAINT TRIGGER events_in_a_commit AFTER INSERT ON merovan.events DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION merovan.require_commit();
CREATE FUNCTION merovan.append_file_tracking() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $body$
DECLARE
  w merovan.writer;
  last_seq bigint;
  last_hash text;
BEGIN
  IF NEW.seq IS NOT NULL OR NEW.utc_time IS NOT NULL OR NEW.prev_hash IS NOT NULL OR NEW.hash IS NOT NULL OR NEW.commit_seq IS NOT NULL THEN
    RAISE EXCEPTION 'the server numbers, times and chains the rows of file_tracking: a client gives none of seq, utc_time, prev_hash, hash, commit_seq'
      USING ERRCODE = '42501';
  END IF;
  IF NEW.user_name IS DISTINCT FROM session_user::text THEN
    RAISE EXCEPTION 'a record of "%" cannot be written by "%"', NEW.user_name, session_user
      USING ERRCODE = '42501';
  END IF;
  w := merovan.writer_state();
  PERFORM 1 FROM merovan.sessions s WHERE s.seq = NEW.session_seq AND s.user_name = session_user::text;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'session % is not a session of "%"', NEW.session_seq, session_user
      USING ERRCODE = '42501';
  END IF;
  NEW.commit_seq := w.commit_seq;
  SELECT r.seq, r.hash INTO last_seq, last_hash FROM merovan.file_tracking r ORDER BY r.seq DESC LIMIT 1;
  NEW.seq := coalesce(last_seq, 0) + 1;
  NEW.utc_time := w.utc_time;
  NEW.prev_hash := coalesce(last_hash, repeat('0', 64));
  NEW.hash := encode(sha256(merovan.h_head('file_tracking', NEW.seq, NEW.utc_time) || merovan.h_i(NEW.session_seq) || merovan.h_i(NEW.commit_seq) || merovan.h_r(NEW.record_time) || merovan.h_t(NEW.computer) || merovan.h_t(NEW.user_name) || merovan.h_t(NEW.full_name) || merovan.h_t(NEW.application) || merovan.h_t(NEW.data_set) || merovan.h_i(NEW.tracking_action) || merovan.h_t(NEW.file_name) || merovan.h_t(NEW.folder) || merovan.h_b(NEW.prev_hash)), 'hex');
  PERFORM merovan_seal.seal('file_tracking', NEW.seq, NEW.hash);
  RETURN NEW;
END
$body$;
CREATE TRIGGER file_tracking_append BEFORE INSERT ON merovan.file_tracking FOR EACH ROW EXECUTE FUNCTION merovan.append_file_tracking();
CREATE CONSTRAINT TRIGGER file_tracking_in_a_commit AFTER INSERT ON merovan.file_tracking DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION merovan.require_commit();
CREATE FUNCTION merovan.append_data_sets() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $body$
DECLARE
  w merovan.writer;
  last_seq bigint;
  last_hash text;
BEGIN
  IF NEW.seq IS NOT NULL OR NEW.utc_time IS NOT NULL OR NEW.prev_hash IS NOT NULL OR NEW.hash IS NOT NULL THEN
    RAISE EXCEPTION 'the server numbers, times and chains the rows of data_sets: a client gives none of seq, utc_time, prev_hash, hash'
      USING ERRCODE = '42501';
  END IF;
  IF NEW.created_by IS DISTINCT FROM session_user::text THEN
    RAISE EXCEPTION 'a record of "%" cannot be written by "%"', NEW.created_by, session_user
      USING ERRCODE = '42501';
  END IF;
  w := merovan.writer_state();
  SELECT r.seq, r.hash INTO last_seq, last_hash FROM merovan.data_sets r ORDER BY r.seq DESC LIMIT 1;
  NEW.seq := coalesce(last_seq, 0) + 1;
  NEW.utc_time := w.utc_time;
  NEW.prev_hash := coalesce(last_hash, repeat('0', 64));
  NEW.hash := encode(sha256(merovan.h_head('data_sets', NEW.seq, NEW.utc_time) || merovan.h_t(NEW.name) || merovan.h_t(NEW.description) || merovan.h_t(NEW.created_by) || merovan.h_b(NEW.prev_hash)), 'hex');
  PERFORM merovan_seal.seal('data_sets', NEW.seq, NEW.hash);
  RETURN NEW;
END
$body$;
CREATE TRIGGER data_sets_append BEFORE INSERT ON merovan.data_sets FOR EACH ROW EXECUTE FUNCTION merovan.append_data_sets();
CREATE TABLE merovan.policy (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  written_at timestamptz NOT NULL DEFAULT clock_timestamp(),
  written_by text NOT NULL DEFAULT session_user, policy text NOT NULL);
CREATE TRIGGER policy_no_change BEFORE UPDATE OR DELETE ON merovan.policy FOR EACH ROW EXECUTE FUNCTION merovan.refuse_change();
CREATE TRIGGER policy_no_truncate BEFORE TRUNCATE ON merovan.policy FOR EACH STATEMENT EXECUTE FUNCTION merovan.refuse_change();
CREATE TABLE merovan.credentials (user_name text PRIMARY KEY, hash text NOT NULL,
  written_at timestamptz NOT NULL DEFAULT clock_timestamp(),
  written_by text NOT NULL DEFAULT session_user);
CREATE FUNCTION merovan.check_credential(account text, password text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  stored text;
BEGIN
  SELECT c.hash INTO stored FROM merovan.credentials c WHERE c.user_name = account;
  IF stored LIKE '$2a$%' AND password <> '' AND merovan_crypto.crypt(password, stored) = stored THEN
    RETURN true;
  END IF;
  PERFORM pg_sleep(1);
  RETURN false;
END $$;
INSERT INTO merovan.meta (key, value) VALUES ('format', 'merovan-audit-server'), ('schema', '2'), ('store_id', '0b7e3a52-2f4c-4d7e-9a61-5d2c8f3e1a90');
REVOKE ALL ON ALL TABLES IN SCHEMA merovan FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA merovan FROM PUBLIC;
GRANT SELECT, INSERT ON merovan.sessions, merovan.commits, merovan.history, merovan.events, merovan.file_tracking, merovan.data_sets TO merovan_analyst;
GRANT SELECT ON merovan.meta, merovan.policy TO merovan_analyst;
GRANT EXECUTE ON FUNCTION merovan.check_credential(text, text) TO merovan_analyst;
GRANT EXECUTE ON FUNCTION merovan.batch_written(text) TO merovan_analyst;
RESET ROLE;

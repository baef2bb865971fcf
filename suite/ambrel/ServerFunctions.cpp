// The keeper's functions of the compliance server (ServerSchema.h): the only roads by
// which an analyst or an administrator writes to the trail, the password checks and the
// signatures, and the administrators' writes of the policy and the credentials.
#include "suite/ambrel/ServerSchema.h"

#include <QStringList>

namespace ambrel::server {
namespace {

// The session, the time checks and the appending of records.
QString TrailFunctions()
{
    // No arg call follows this text, so each % in it is PostgreSQL's own: a value put into a RAISE
    // text or a LIKE wildcard. The functions marked SECURITY DEFINER run with the rights of their
    // owner, the keeper, so current_user says nothing about the caller; whoever is connected is
    // read from session_user instead. The search_path ends with pg_temp because PostgreSQL
    // searches the temporary schema first for tables and types when the path leaves it out. The
    // settings meta_value reads (time_zone, clock_skew_seconds, late_hours, set_up_at) are the
    // rows SetupScript and UpgradeScript put into merovan.meta.
    return QStringLiteral(
        "CREATE FUNCTION merovan.meta_value(k text) RETURNS text LANGUAGE sql STABLE SECURITY DEFINER\n"
        "SET search_path = pg_catalog, pg_temp AS $$ SELECT m.value FROM merovan.meta m WHERE m.key = k $$;\n"

        // A record's action time is an OLE date of the workstation's local time; with its
        // offset from UTC it is an instant.
        "CREATE FUNCTION merovan.action_instant(ole double precision, utc_offset integer) RETURNS timestamptz\n"
        "LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog AS\n"
        "$$ SELECT ((timestamp '1899-12-30 00:00:00' + ole * interval '1 day') - utc_offset * interval '1 second')\n"
        "  AT TIME ZONE 'UTC' $$;\n"

        // An action time the trail takes: local time of the lab's time zone (its offset
        // the zone's then), not before its session began, not after the server's clock
        // (plus the skew a workstation's clock may have).
        "CREATE FUNCTION merovan.check_action_time(started timestamptz, ole double precision, utc_offset integer,\n"
        "  what text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
        "DECLARE\n"
        "  zone text := merovan.meta_value('time_zone');\n"
        "  skew integer := merovan.meta_value('clock_skew_seconds')::integer;\n"
        "  at timestamptz;\n"
        "  zone_offset integer;\n"
        "BEGIN\n"
        "  IF ole IS NULL OR ole = 'NaN'::float8 OR ole < 1 OR ole > 2958465 THEN\n"
        "    RAISE EXCEPTION '% has no action time the compliance server takes (%)', what, ole USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  IF utc_offset IS NULL OR abs(utc_offset) > 14 * 3600 THEN\n"
        "    RAISE EXCEPTION '% gives no offset from UTC the compliance server takes (%)', what, utc_offset\n"
        "      USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  at := merovan.action_instant(ole, utc_offset);\n"
        "  zone_offset := round(extract(epoch FROM (at AT TIME ZONE zone) - (at AT TIME ZONE 'UTC')))::integer;\n"
        "  IF zone_offset <> utc_offset THEN\n"
        "    RAISE EXCEPTION '% gives its action time at % s from UTC; the lab''s time zone (%) was at % s then',\n"
        "      what, utc_offset, zone, zone_offset USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  IF at < started - interval '1 second' THEN\n"
        "    RAISE EXCEPTION '% has an action time (% UTC) before its session began on the compliance server (% UTC)',\n"
        "      what, at AT TIME ZONE 'UTC', started AT TIME ZONE 'UTC' USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  IF at > clock_timestamp() + skew * interval '1 second' THEN\n"
        "    RAISE EXCEPTION '% has an action time (% UTC) later than the compliance server''s clock (% UTC) allows',\n"
        "      what, at AT TIME ZONE 'UTC', clock_timestamp() AT TIME ZONE 'UTC' USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "END $$;\n"

        // A session of the connected account. Its start is the workstation's word, taken
        // only within the server's clock and skew, or, for records kept while the server
        // could not be reached, no more than late_hours before it and never before the
        // trail was set up.
        "CREATE FUNCTION merovan.open_session(p_computer text, p_full_name text, p_application text, p_text1 text,\n"
        "  p_text2 text, p_text3 text, p_text4 text, p_device text, p_process_id bigint, p_started timestamptz,\n"
        "  p_client_now timestamptz) RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER\n"
        "SET search_path = pg_catalog, pg_temp AS $$\n"
        "DECLARE\n"
        "  now_at timestamptz := clock_timestamp();\n"
        "  skew integer := merovan.meta_value('clock_skew_seconds')::integer;\n"
        "  late integer := merovan.meta_value('late_hours')::integer;\n"
        "  set_up timestamptz := merovan.meta_value('set_up_at')::timestamptz;\n"
        "  n bigint;\n"
        "BEGIN\n"
        "  IF p_client_now IS NULL OR abs(extract(epoch FROM p_client_now - now_at)) > skew THEN\n"
        "    RAISE EXCEPTION 'The workstation''s clock (% UTC) is % seconds off the compliance server''s (% UTC); '\n"
        "      'at most % seconds are allowed. The workstation''s clock must be set right.',\n"
        "      p_client_now AT TIME ZONE 'UTC', round(extract(epoch FROM p_client_now - now_at)),\n"
        "      now_at AT TIME ZONE 'UTC', skew USING ERRCODE = 'MVCLK';\n"
        "  END IF;\n"
        "  IF p_started IS NULL OR p_started > now_at + skew * interval '1 second' THEN\n"
        "    RAISE EXCEPTION 'a session cannot begin (% UTC) after the compliance server''s clock (% UTC)',\n"
        "      p_started AT TIME ZONE 'UTC', now_at AT TIME ZONE 'UTC' USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  IF p_started < now_at - late * interval '1 hour' OR p_started < set_up THEN\n"
        "    RAISE EXCEPTION 'a session cannot begin (% UTC) more than % hours before the compliance server opens it '\n"
        "      '(% UTC), nor before the trail was set up (% UTC)', p_started AT TIME ZONE 'UTC', late,\n"
        "      now_at AT TIME ZONE 'UTC', set_up AT TIME ZONE 'UTC' USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  INSERT INTO merovan.sessions (computer, user_name, full_name, application, text1, text2, text3, text4,\n"
        "    device, process_id) VALUES (coalesce(p_computer, ''), session_user, coalesce(p_full_name, ''),\n"
        "    coalesce(p_application, ''), coalesce(p_text1, ''), coalesce(p_text2, ''), coalesce(p_text3, ''),\n"
        "    coalesce(p_text4, ''), coalesce(p_device, ''), coalesce(p_process_id, 0)) RETURNING seq INTO n;\n"
        "  INSERT INTO merovan.session_starts (session_seq, started, opened) VALUES (n, least(p_started, now_at), now_at);\n"
        "  RETURN n;\n"
        "END $$;\n"

        // The connected account's session, opened by open_session for this workstation
        // and application.
        "CREATE FUNCTION merovan.own_session(p_session bigint, p_computer text, p_application text)\n"
        "RETURNS merovan.sessions LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
        "DECLARE\n"
        "  s merovan.sessions;\n"
        "BEGIN\n"
        "  SELECT * INTO s FROM merovan.sessions x WHERE x.seq = p_session;\n"
        "  IF NOT FOUND OR s.user_name IS DISTINCT FROM session_user::text THEN\n"
        "    RAISE EXCEPTION 'session % is not a session of \"%\"', p_session, session_user USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  IF NOT EXISTS (SELECT 1 FROM merovan.session_starts x WHERE x.session_seq = p_session) THEN\n"
        "    RAISE EXCEPTION 'session % was not opened by the compliance server (open_session)', p_session\n"
        "      USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  IF s.computer IS DISTINCT FROM p_computer OR s.application IS DISTINCT FROM p_application THEN\n"
        "    RAISE EXCEPTION 'session % was opened for workstation \"%\" and application \"%\", not \"%\" and \"%\"',\n"
        "      p_session, s.computer, s.application, p_computer, p_application USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  RETURN s;\n"
        "END $$;\n"

        "CREATE FUNCTION merovan.session_start(p_session bigint) RETURNS timestamptz LANGUAGE sql STABLE\n"
        "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS\n"
        "$$ SELECT x.started FROM merovan.session_starts x WHERE x.session_seq = p_session $$;\n"

        // The records of one commit, and the commit. The account, the full name, the
        // workstation and the application are the session's; the numbers, times and
        // hashes the server's.
        "CREATE FUNCTION merovan.append_commit(p_session bigint, p_computer text, p_application text, p_kind text,\n"
        "  p_file_name text, p_folder text, p_prior_head text, p_batch_id text, p_history jsonb, p_events jsonb,\n"
        "  p_files jsonb) RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
        "DECLARE\n"
        "  s merovan.sessions := merovan.own_session(p_session, p_computer, p_application);\n"
        "  started timestamptz := merovan.session_start(p_session);\n"
        "  r jsonb;\n"
        "  n bigint;\n"
        "BEGIN\n"
        "  FOR r IN SELECT e.value FROM jsonb_array_elements(coalesce(p_history, '[]'::jsonb)) e LOOP\n"
        "    PERFORM merovan.check_action_time(started, (r->>'record_time')::float8, (r->>'utc_offset')::integer,\n"
        "      'a history record');\n"
        "    INSERT INTO merovan.history (session_seq, record_time, computer, user_name, full_name, application,\n"
        "      data_set, first_row, last_row, action, item, old_value, new_value, file_name, component, extra1,\n"
        "      extra2, extra3) VALUES (s.seq, (r->>'record_time')::float8, s.computer, session_user, s.full_name,\n"
        "      s.application, coalesce(r->>'data_set', ''), coalesce(r->>'first_row', ''),\n"
        "      coalesce(r->>'last_row', ''), coalesce(r->>'action', ''), coalesce(r->>'item', ''),\n"
        "      coalesce(r->>'old_value', ''), coalesce(r->>'new_value', ''), coalesce(r->>'file_name', ''),\n"
        "      coalesce(r->>'component', ''), coalesce(r->>'extra1', ''), coalesce(r->>'extra2', ''),\n"
        "      coalesce(r->>'extra3', ''));\n"
        "  END LOOP;\n"
        "  FOR r IN SELECT e.value FROM jsonb_array_elements(coalesce(p_events, '[]'::jsonb)) e LOOP\n"
        // However it is spelt, an event of that text is no signature: only sign() writes one.
        "    IF lower(regexp_replace(coalesce(r->>'event', ''), '[^[:alpha:]]', '', 'g')) LIKE '%electronicsignature%' THEN\n"
        "      RAISE EXCEPTION 'an event claiming an electronic signature (\"%\") is not written: the compliance '\n"
        "        'server writes a signature only when it has checked the signer''s password (merovan.sign)',\n"
        "        r->>'event' USING ERRCODE = '42501';\n"
        "    END IF;\n"
        "    PERFORM merovan.check_action_time(started, (r->>'record_time')::float8, (r->>'utc_offset')::integer,\n"
        "      'an event');\n"
        "    INSERT INTO merovan.events (session_seq, event_type, record_time, computer, user_name, full_name,\n"
        "      application, data_set, extra1, event, extra2, detail) VALUES (s.seq,\n"
        "      coalesce((r->>'event_type')::bigint, 0), (r->>'record_time')::float8, s.computer, session_user,\n"
        "      s.full_name, s.application, coalesce(r->>'data_set', ''), coalesce(r->>'extra1', ''),\n"
        "      coalesce(r->>'event', ''), coalesce(r->>'extra2', ''), coalesce(r->>'detail', ''));\n"
        "  END LOOP;\n"
        "  FOR r IN SELECT e.value FROM jsonb_array_elements(coalesce(p_files, '[]'::jsonb)) e LOOP\n"
        "    PERFORM merovan.check_action_time(started, (r->>'record_time')::float8, (r->>'utc_offset')::integer,\n"
        "      'a file record');\n"
        "    INSERT INTO merovan.file_tracking (session_seq, record_time, computer, user_name, full_name, application,\n"
        "      data_set, tracking_action, file_name, folder) VALUES (s.seq, (r->>'record_time')::float8, s.computer,\n"
        "      session_user, s.full_name, s.application, coalesce(r->>'data_set', ''),\n"
        "      coalesce((r->>'tracking_action')::bigint, 0), coalesce(r->>'file_name', ''), coalesce(r->>'folder', ''));\n"
        "  END LOOP;\n"
        "  INSERT INTO merovan.commits (session_seq, kind, file_name, folder, prior_head, batch_id) VALUES (s.seq,\n"
        "    coalesce(p_kind, ''), coalesce(p_file_name, ''), coalesce(p_folder, ''), coalesce(p_prior_head, ''),\n"
        "    coalesce(p_batch_id, '')) RETURNING seq INTO n;\n"
        "  RETURN n;\n"
        "END $$;\n"

        "CREATE FUNCTION merovan.create_data_set(p_name text, p_description text) RETURNS bigint LANGUAGE plpgsql\n"
        "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
        "DECLARE\n"
        "  n bigint;\n"
        "BEGIN\n"
        "  INSERT INTO merovan.data_sets (name, description, created_by) VALUES (p_name, coalesce(p_description, ''),\n"
        "    session_user) RETURNING seq INTO n;\n"
        "  RETURN n;\n"
        "END $$;\n");
}

// The signers' passwords: the policy's settings, each check recorded before it is made,
// serialised per account and counted whatever the caller does with its transaction, the
// lock after too many failures, and the signature written by the check that passed.
QString CredentialFunctions(const QString& crypto)
{
    return QStringLiteral(
               "CREATE FUNCTION merovan.password_settings(OUT minimum_length integer, OUT lock_after integer)\n"
               "LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  p jsonb;\n"
               "BEGIN\n"
               "  minimum_length := 8;\n"
               "  lock_after := 5;\n"
               "  BEGIN\n"
               "    SELECT x.policy::jsonb INTO p FROM merovan.policy x ORDER BY x.seq DESC LIMIT 1;\n"
               "    minimum_length := greatest(1, coalesce((p #>> '{passwords,minimumLength}')::integer, 8));\n"
               "    lock_after := greatest(1, coalesce((p #>> '{passwords,lockAfterFailures}')::integer, 5));\n"
               "  EXCEPTION WHEN OTHERS THEN\n"
               "    minimum_length := 8;\n"
               "    lock_after := 5;\n"
               "  END;\n"
               "END $$;\n"

               // The number of the last check made of an account: a sequence, which no
               // rollback takes back.
               "CREATE FUNCTION merovan.check_counter(p_account text) RETURNS regclass LANGUAGE sql STABLE\n"
               "SET search_path = pg_catalog AS\n"
               "$$ SELECT ('merovan_auth.' || quote_ident('checked_' || md5(p_account)))::regclass $$;\n"
               "CREATE FUNCTION merovan.new_check_state(p_account text) RETURNS void LANGUAGE plpgsql\n"
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
               "BEGIN\n"
               "  EXECUTE format('CREATE SEQUENCE IF NOT EXISTS merovan_auth.%I AS bigint MINVALUE 0 START 0',\n"
               "    'checked_' || md5(p_account));\n"
               "END $$;\n"

               // Failed checks in a row: of the checks made since the account was last
               // unlocked or last passed one, those whose success was not committed.
               "CREATE FUNCTION merovan.failures_of(p_account text) RETURNS integer LANGUAGE plpgsql STABLE\n"
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  made bigint;\n"
               "  since bigint;\n"
               "BEGIN\n"
               "  EXECUTE 'SELECT last_value FROM ' || merovan.check_counter(p_account)::text INTO made;\n"
               "  since := greatest(coalesce((SELECT u.from_attempt FROM merovan.unlocks u WHERE u.account = p_account), 0),\n"
               "    coalesce((SELECT max(x.id) FROM merovan.attempts x WHERE x.account = p_account AND x.succeeded\n"
               "      AND x.id <= made), 0));\n"
               "  RETURN (SELECT count(*) FROM merovan.attempts x WHERE x.account = p_account AND x.id > since\n"
               "    AND x.id <= made AND NOT x.succeeded);\n"
               "END $$;\n"

               // A check begins with its record (account, workstation, who asks, when),
               // committed before any password is looked at. An account without a
               // credential is recorded without its name: what was typed may be a
               // password put into the wrong field.
               "CREATE FUNCTION merovan.begin_check(p_session bigint, p_computer text, p_application text,\n"
               "  p_account text) RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  s merovan.sessions := merovan.own_session(p_session, p_computer, p_application);\n"
               "  n bigint;\n"
               "BEGIN\n"
               "  INSERT INTO merovan.attempts (account, workstation, asked_by, session_seq, asked_at, xact) VALUES (\n"
               "    CASE WHEN EXISTS (SELECT 1 FROM merovan.credentials c WHERE c.user_name = p_account) THEN p_account\n"
               "      ELSE '' END, s.computer, session_user, s.seq, clock_timestamp(), pg_current_xact_id())\n"
               "  RETURNING id INTO n;\n"
               "  RETURN n;\n"
               "END $$;\n"

               // The check of a begun attempt and, when the password is right and the
               // caller names no reason to refuse, the signature. answer: signed,
               // refused (right password, the caller's refusal), wrong, locked, expired.
               "CREATE FUNCTION merovan.sign(p_attempt bigint, p_password text, p_refusal text, p_meaning text,\n"
               "  p_operation bigint, p_authorization text, p_file_name text, p_file_sha256 text, p_data_set text,\n"
               "  p_record_time double precision, p_utc_offset integer, OUT answer text, OUT signer text,\n"
               "  OUT signer_name text, OUT signature bigint, OUT failures integer, OUT lock_after integer)\n"
               "LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  a merovan.attempts;\n"
               "  s merovan.sessions;\n"
               "  stored text;\n"
               "  made bigint;\n"
               "BEGIN\n"
               "  SELECT * INTO a FROM merovan.attempts x WHERE x.id = p_attempt;\n"
               "  IF NOT FOUND OR a.asked_by IS DISTINCT FROM session_user::text THEN\n"
               "    RAISE EXCEPTION 'password check % is not one \"%\" began', p_attempt, session_user USING ERRCODE = '42501';\n"
               "  END IF;\n"
               "  IF pg_xact_status(a.xact) IS DISTINCT FROM 'committed' THEN\n"
               "    RAISE EXCEPTION 'a password is checked only once the record of its check is committed '\n"
               "      '(begin_check in a transaction of its own)' USING ERRCODE = '42501';\n"
               "  END IF;\n"
               "  lock_after := (SELECT x.lock_after FROM merovan.password_settings() x);\n"
               "  signer := a.account;\n"
               "  failures := 0;\n"
               "  IF a.asked_at < clock_timestamp() - interval '10 minutes' THEN\n"
               "    answer := 'expired';\n"
               "    RETURN;\n"
               "  END IF;\n"
               "  SELECT * INTO s FROM merovan.sessions x WHERE x.seq = a.session_seq;\n"
               // The signature's record must be one the trail takes before a password is
               // looked at.
               "  PERFORM merovan.check_action_time(merovan.session_start(s.seq), p_record_time, p_utc_offset,\n"
               "    'a signature');\n"
               "  IF a.account = '' THEN\n"
               // An account without a credential costs the time of a wrong password.
               "    PERFORM %1.crypt(coalesce(p_password, ''), %1.gen_salt('bf', 10));\n"
               "    PERFORM pg_sleep(2);\n"
               "    answer := 'wrong';\n"
               "    RETURN;\n"
               "  END IF;\n"
               // One check of an account at a time: a failed one holds the next back for
               // its whole pause.
               "  PERFORM pg_advisory_xact_lock(hashtext('merovan-credential'), hashtext(a.account));\n"
               "  failures := merovan.failures_of(a.account);\n"
               "  IF failures >= lock_after THEN\n"
               "    answer := 'locked';\n"
               "    RETURN;\n"
               "  END IF;\n"
               // A check begun before one that was made already is made no more (the
               // server cannot tell it from one made in a transaction rolled back).
               "  EXECUTE 'SELECT last_value FROM ' || merovan.check_counter(a.account)::text INTO made;\n"
               "  IF p_attempt <= made THEN\n"
               "    answer := 'expired';\n"
               "    RETURN;\n"
               "  END IF;\n"
               // From here the check counts, whatever becomes of the caller's transaction.
               "  PERFORM setval(merovan.check_counter(a.account), p_attempt);\n"
               "  stored := (SELECT c.hash FROM merovan.credentials c WHERE c.user_name = a.account);\n"
               "  IF p_password IS NULL OR stored IS NULL OR stored NOT LIKE '$2a$%'\n"
               "     OR %1.crypt(p_password, stored) IS DISTINCT FROM stored THEN\n"
               "    PERFORM pg_sleep(2);\n"
               "    failures := failures + 1;\n"
               "    answer := 'wrong';\n"
               "    RETURN;\n"
               "  END IF;\n"
               "  UPDATE merovan.attempts SET succeeded = true WHERE id = p_attempt;\n"
               "  failures := 0;\n"
               "  signer_name := coalesce(nullif((SELECT x.policy::jsonb #>> ARRAY['users', a.account, 'fullName']\n"
               "    FROM merovan.policy x ORDER BY x.seq DESC LIMIT 1), ''), a.account);\n"
               "  IF coalesce(p_refusal, '') <> '' THEN\n"
               "    answer := 'refused';\n"
               "    RETURN;\n"
               "  END IF;\n"
               "  INSERT INTO merovan.signatures (session_seq, record_time, computer, user_name, full_name, application,\n"
               "    data_set, signer, signer_name, meaning, operation, authorization_text, file_name, file_sha256, attempt)\n"
               "  VALUES (s.seq, p_record_time, s.computer, session_user, s.full_name, s.application,\n"
               "    coalesce(p_data_set, ''), a.account, signer_name, coalesce(p_meaning, ''), coalesce(p_operation, 0),\n"
               "    coalesce(p_authorization, ''), coalesce(p_file_name, ''), coalesce(p_file_sha256, ''), p_attempt)\n"
               "  RETURNING seq INTO signature;\n"
               "  answer := 'signed';\n"
               "END $$;\n")
        .arg(crypto);
}

// What only administrators (members of the owner role) call.
QString AdministratorFunctions(const QString& crypto)
{
    // write_policy casts the text to jsonb just to make malformed JSON fail; what it stores is the
    // text as given. Each call adds a row, and the readers take the one with the highest seq, so
    // going back to an earlier policy means writing it again. record_restore draws a new random
    // UUID on each call and returns it to the caller, with a null reason stored as ''.
    return QStringLiteral(
               "CREATE FUNCTION merovan.write_policy(p_policy text) RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER\n"
               "SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  n bigint;\n"
               "BEGIN\n"
               "  PERFORM p_policy::jsonb;\n"
               "  INSERT INTO merovan.policy (policy) VALUES (p_policy) RETURNING seq INTO n;\n"
               "  RETURN n;\n"
               "END $$;\n"

               // The password is hashed here: the stored credential never leaves the server.
               "CREATE FUNCTION merovan.set_credential(p_account text, p_password text) RETURNS boolean\n"
               "LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  min_length integer := (SELECT x.minimum_length FROM merovan.password_settings() x);\n"
               "  had boolean;\n"
               "BEGIN\n"
               "  IF p_account IS NULL OR p_account !~ '^[a-z_][a-z0-9_.-]{0,62}$' THEN\n"
               "    RAISE EXCEPTION '\"%\" is not an account name (lower-case letters, digits, ''_'', ''.'', ''-'')',\n"
               "      p_account USING ERRCODE = '22023';\n"
               "  END IF;\n"
               "  IF p_password IS NULL OR length(p_password) < min_length THEN\n"
               "    RAISE EXCEPTION 'a password needs at least % characters (the rights policy''s minimum length)',\n"
               "      min_length USING ERRCODE = '22023';\n"
               "  END IF;\n"
               "  had := EXISTS (SELECT 1 FROM merovan.credentials c WHERE c.user_name = p_account);\n"
               "  INSERT INTO merovan.credentials (user_name, hash) VALUES (p_account,\n"
               "    %1.crypt(p_password, %1.gen_salt('bf', 10)))\n"
               "  ON CONFLICT (user_name) DO UPDATE SET hash = EXCLUDED.hash, written_at = clock_timestamp(),\n"
               "    written_by = session_user;\n"
               "  PERFORM merovan.new_check_state(p_account);\n"
               "  RETURN had;\n"
               "END $$;\n"

               // Unlocking forgets the failures so far; the attempts stay recorded.
               "CREATE FUNCTION merovan.unlock(p_account text) RETURNS integer LANGUAGE plpgsql SECURITY DEFINER\n"
               "SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  before integer := 0;\n"
               "BEGIN\n"
               "  IF EXISTS (SELECT 1 FROM merovan.credentials c WHERE c.user_name = p_account) THEN\n"
               "    before := merovan.failures_of(p_account);\n"
               "  END IF;\n"
               "  INSERT INTO merovan.unlocks (account, from_attempt, unlocked_at, unlocked_by) VALUES (p_account,\n"
               "    coalesce((SELECT max(x.id) FROM merovan.attempts x), 0), clock_timestamp(), session_user)\n"
               "  ON CONFLICT (account) DO UPDATE SET from_attempt = EXCLUDED.from_attempt,\n"
               "    unlocked_at = EXCLUDED.unlocked_at, unlocked_by = EXCLUDED.unlocked_by;\n"
               "  RETURN before;\n"
               "END $$;\n"

               "CREATE FUNCTION merovan.record_restore(p_reason text) RETURNS text LANGUAGE plpgsql SECURITY DEFINER\n"
               "SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  seal text := gen_random_uuid()::text;\n"
               "BEGIN\n"
               "  INSERT INTO merovan.restores (seal, recorded_at, recorded_by, reason) VALUES (seal, clock_timestamp(),\n"
               "    session_user, coalesce(p_reason, ''));\n"
               "  RETURN seal;\n"
               "END $$;\n"

               "CREATE FUNCTION merovan.account_state(p_account text, OUT has_credential boolean, OUT failures integer,\n"
               "  OUT locked boolean, OUT lock_after integer) LANGUAGE plpgsql STABLE SECURITY DEFINER\n"
               "SET search_path = pg_catalog, pg_temp AS $$\n"
               "BEGIN\n"
               "  lock_after := (SELECT x.lock_after FROM merovan.password_settings() x);\n"
               "  has_credential := EXISTS (SELECT 1 FROM merovan.credentials c WHERE c.user_name = p_account);\n"
               "  failures := CASE WHEN has_credential THEN merovan.failures_of(p_account) ELSE 0 END;\n"
               "  locked := failures >= lock_after;\n"
               "END $$;\n")
        .arg(crypto);
}

} // namespace

// SetupScript and UpgradeScript both append this text while the keeper's role is set, which makes
// the keeper the owner of the functions and so the role their SECURITY DEFINER bodies run as. The
// tables must exist by then: PostgreSQL checks bodies in language sql when they are created, and
// types such as merovan.sessions and merovan.attempts are named in declarations. The functions are
// made with plain CREATE, so a second run in the same database fails instead of replacing them.
QString FunctionsScript(const QString& cryptoSchema)
{
    const QString owner = QLatin1String(kOwnerRole);
    const QString analyst = QLatin1String(kAnalystRole);
    // The functions precede the grants below, which name them by signature and would fail if one
    // did not exist yet. The crypto schema goes to the two parts that hash passwords; the trail's
    // part needs none.
    QString sql = TrailFunctions() + CredentialFunctions(cryptoSchema) + AdministratorFunctions(cryptoSchema);

    // What the analysts and the administrators may do: read the trail, write through the
    // keeper's functions; an administrator besides writes the policy and the credentials
    // and reads the password checks.
    QStringList read;
    // Taken from the same list that creates the chained tables, so a table added there becomes
    // readable for both roles with no change here. Reading is granted on the tables themselves;
    // writing has no such grant and goes through the functions.
    for (const Table* t : ChainedTables())
        read << QStringLiteral("merovan.") + QLatin1String(t->name);
    // These lie outside the chains but are needed to read the trail in full: settings, rights
    // policy, session starts, restores and seals. merovan.credentials and merovan.writer are left
    // out on purpose of neither list below naming them: no role gets a grant on the password
    // hashes or on the writer row here.
    read << QStringLiteral("merovan.meta") << QStringLiteral("merovan.policy") << QStringLiteral("merovan.session_starts")
         << QStringLiteral("merovan.restores") << QStringLiteral("merovan_seal.seals");
    // Administrators need the same grants as analysts: the tables belong to the keeper, so
    // membership of the owner role gives no access by itself.
    const QString both = analyst + QStringLiteral(", ") + owner;
    // The REVOKEs must come after the functions are created, because PostgreSQL lets PUBLIC
    // execute every new function. What is granted afterwards is what clients may call. Helpers
    // such as own_session, check_action_time, failures_of and new_check_state get no grant and
    // still work, since the functions that call them run as the keeper. A new function for clients
    // has to be added here, or the call is denied.
    sql += QStringLiteral(
               "REVOKE ALL ON ALL TABLES IN SCHEMA merovan, merovan_seal, merovan_auth FROM PUBLIC;\n"
               "REVOKE ALL ON ALL SEQUENCES IN SCHEMA merovan, merovan_seal, merovan_auth FROM PUBLIC;\n"
               "REVOKE ALL ON ALL FUNCTIONS IN SCHEMA merovan, merovan_seal FROM PUBLIC;\n"
               "GRANT USAGE ON SCHEMA merovan, merovan_seal TO %1;\n"
               "GRANT SELECT ON %2 TO %1;\n"
               "GRANT SELECT ON merovan.attempts, merovan.unlocks TO %3;\n"
               "GRANT EXECUTE ON FUNCTION\n"
               "  merovan.open_session(text, text, text, text, text, text, text, text, bigint, timestamptz, timestamptz),\n"
               "  merovan.append_commit(bigint, text, text, text, text, text, text, text, jsonb, jsonb, jsonb),\n"
               "  merovan.create_data_set(text, text), merovan.batch_written(text),\n"
               "  merovan.begin_check(bigint, text, text, text),\n"
               "  merovan.sign(bigint, text, text, text, bigint, text, text, text, text, double precision, integer),\n"
               "  merovan.password_settings() TO %1;\n"
               "GRANT EXECUTE ON FUNCTION merovan.write_policy(text), merovan.set_credential(text, text),\n"
               "  merovan.unlock(text), merovan.account_state(text), merovan.record_restore(text) TO %3;\n")
               .arg(both, read.join(QStringLiteral(", ")), owner);
    return sql;
}

} // namespace ambrel::server

-- A row's identity does not come back after a delete: every write of a station or a saved
-- schedule gives it the next number of one sequence as its version, so that a station added
-- under a deleted one's number, or a schedule saved again under a deleted one's name, holds a
-- version no copy read before holds, and the version check of a save or a delete refuses
-- that copy. The trigger gives it whoever writes the row, the program or a hand at psql.
CREATE SEQUENCE row_versions;
SELECT setval('row_versions', greatest(1, (SELECT max(version) FROM stations),
                                          (SELECT max(version) FROM schedules)));

CREATE FUNCTION rtu_next_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.version := nextval('row_versions');
    RETURN NEW;
END;
$$;

ALTER TABLE stations ALTER COLUMN version DROP DEFAULT;
ALTER TABLE schedules ALTER COLUMN version DROP DEFAULT;
CREATE TRIGGER stations_version BEFORE INSERT OR UPDATE ON stations
    FOR EACH ROW EXECUTE FUNCTION rtu_next_version();
CREATE TRIGGER schedules_version BEFORE INSERT OR UPDATE ON schedules
    FOR EACH ROW EXECUTE FUNCTION rtu_next_version();

-- Notices carry keys, not whole texts: what, operation, who, which (a station's number, a
-- schedule's id) and, for the message panel, the name's first 100 characters. No name can
-- then make a notice longer than the server sends (8000 bytes) and fail the write.
CREATE OR REPLACE FUNCTION rtu_notify_change() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    changed record := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    who text := CASE WHEN TG_OP = 'DELETE'
                     THEN coalesce(nullif(current_setting('rtu.user', true), ''), session_user)
                     ELSE NEW.changed_by END;
BEGIN
    PERFORM pg_notify('rtu_changes', concat_ws(chr(31), TG_ARGV[0], lower(TG_OP), left(who, 100),
                                              to_jsonb(changed) ->> TG_ARGV[1],
                                              left(changed.name, 100)));
    RETURN NULL;
END;
$$;

DROP TRIGGER schedules_notify ON schedules;
CREATE TRIGGER schedules_notify AFTER INSERT OR UPDATE OR DELETE ON schedules
    FOR EACH ROW EXECUTE FUNCTION rtu_notify_change('schedule', 'id');

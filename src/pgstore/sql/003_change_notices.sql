-- Every PC of the team hears of a change to the stations and saved schedules at once: a
-- notice on the channel rtu_changes, sent when the change commits. Its text is
-- what, operation, who and which (station number or schedule name), separated by the unit
-- separator (0x1F), which no name holds. A delete names the user the program set for its
-- transaction (rtu.user).
CREATE FUNCTION rtu_notify_change() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    changed record := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    who text := CASE WHEN TG_OP = 'DELETE'
                     THEN coalesce(nullif(current_setting('rtu.user', true), ''), session_user)
                     ELSE NEW.changed_by END;
BEGIN
    PERFORM pg_notify('rtu_changes', concat_ws(chr(31), TG_ARGV[0], lower(TG_OP), who,
                                              to_jsonb(changed) ->> TG_ARGV[1]));
    RETURN NULL;
END;
$$;

CREATE TRIGGER stations_notify AFTER INSERT OR UPDATE OR DELETE ON stations
    FOR EACH ROW EXECUTE FUNCTION rtu_notify_change('station', 'number');
CREATE TRIGGER schedules_notify AFTER INSERT OR UPDATE OR DELETE ON schedules
    FOR EACH ROW EXECUTE FUNCTION rtu_notify_change('schedule', 'name');

-- Which PC hears which cabinet: routes stay with the PC whose server the terminal registers
-- with; this row tells the others where to look. Written behind the receive path.
CREATE TABLE station_listeners (
    station_id integer NOT NULL REFERENCES stations (number) ON DELETE CASCADE,
    pc         text    NOT NULL,
    address    text    NOT NULL,
    port       integer NOT NULL,
    heard_at   timestamp(0) NOT NULL,
    PRIMARY KEY (station_id, pc)
);

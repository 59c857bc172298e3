-- Stations and saved schedules shared by a team. Routes and the answered flags are not here:
-- they belong to the PC whose server the terminals register with.
CREATE TABLE stations (
    number        integer PRIMARY KEY CHECK (number > 0),
    name          text    NOT NULL,
    link_kind     integer NOT NULL,
    rtu_address   integer NOT NULL,
    phone_number  text    NOT NULL DEFAULT '',
    loops_mask    integer NOT NULL DEFAULT 0,
    station_group text    NOT NULL DEFAULT '',
    version       bigint  NOT NULL DEFAULT 1,
    changed_by    text    NOT NULL,
    changed_at    timestamp(0) NOT NULL
);
-- A backstop behind the clash check, which the program makes under an advisory lock.
CREATE UNIQUE INDEX stations_name ON stations (name);
CREATE UNIQUE INDEX stations_gprs_device_id ON stations (phone_number)
    WHERE link_kind = 2 AND phone_number <> '';

-- Names compare without case, as in the schedule file.
CREATE TABLE schedules (
    id         bigserial PRIMARY KEY,
    name       text NOT NULL,
    saved_at   timestamp(0) NOT NULL,
    version    bigint NOT NULL DEFAULT 1,
    changed_by text NOT NULL,
    changed_at timestamp(0) NOT NULL
);
CREATE UNIQUE INDEX schedules_name ON schedules (lower(name));

-- One row per entry of a loop that has a schedule; times are TDateTime fractions of a day.
CREATE TABLE schedule_entries (
    schedule_id    bigint  NOT NULL REFERENCES schedules (id) ON DELETE CASCADE,
    loop           integer NOT NULL,
    entry          integer NOT NULL,
    is_street_lamp boolean NOT NULL,
    is_used        boolean NOT NULL,
    on_time        double precision NOT NULL,
    on_mode        integer NOT NULL,
    off_time       double precision NOT NULL,
    off_mode       integer NOT NULL,
    lamps_mode     integer NOT NULL,
    saving         boolean NOT NULL,
    PRIMARY KEY (schedule_id, loop, entry)
);

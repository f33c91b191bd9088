#pragma once
// Schedule records as text, for comparisons that show a readable difference.
#include "core/Schedule.h"

#include <QString>
#include <string>

namespace kvtest {

// Every setting of a schedule as "name=value" pairs: all its fields but its id and its lists.
inline std::string ScheduleSettings(const TScheduleRecord& r)
{
    return QString("sname=%1 sdesc=%2 randomtype=%3 plantype=%4 planid=%5 cbegin=%6 cend=%7 saverrt=%8 ")
               .arg(r.sname, r.sdesc)
               .arg(r.randomtype)
               .arg(r.plantype)
               .arg(r.planid)
               .arg(r.cbegin, 0, 'f', 9)
               .arg(r.cend, 0, 'f', 9)
               .arg(r.saverrt)
               .toStdString() +
           QString(
               "savermute=%1 saverinterval=%2 flashrt=%3 flashsize=%4 switch=%5 flashinterval=%6 flashmute=%7 "
               "flashbackground=%8 ")
               .arg(r.savermute)
               .arg(r.saverinterval)
               .arg(r.Flash.flashrt)
               .arg(r.Flash.flashsize)
               .arg(r.Flash.switch_)
               .arg(r.Flash.flashinterval)
               .arg(r.Flash.flashmute)
               .arg(r.Flash.flashbackground)
               .toStdString() +
           QString("picsize=%1 style=%2 picinterval=%3 step=%4 picbackground=%5 playmusic=%6 playtype=%7 loop=%8")
               .arg(r.Picture.picsize)
               .arg(r.Picture.style)
               .arg(r.Picture.picinterval)
               .arg(r.Picture.step)
               .arg(r.Picture.picbackground)
               .arg(r.playmusic)
               .arg(r.playtype)
               .arg(r.loop)
               .toStdString();
}

}  // namespace kvtest

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Every source text of these lists reads as it stands in Chinese. -->
</TS>
